#pragma once

// Header-only helpers for tests of the Avro codecs and the readers built on
// them; include only from tests that link korvenda_io_base (core and avro).

#include "core/tr_exception.h"
#include "io/avro/Encoder.h"
#include "io/avro/Stream.h"

#include <QByteArray>

#include <functional>
#include <string>

namespace korvenda::test {

// Returns the Avro binary bytes that write produces.
inline QByteArray avroBytes(const std::function<void(avro::Encoder &)> &write)
{
    avro::MemoryOutputStream out;
    const avro::EncoderPtr e = avro::binaryEncoder();
    e->init(out);
    write(*e);
    e->flush();
    return QByteArray(reinterpret_cast<const char *>(out.data()), int(out.byteCount()));
}

// Runs f and returns the key of the tr_exception it throws ("" when none).
inline std::string trKeyOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const tr_exception &e) {
        return e.key();
    }
    return std::string();
}

} // namespace korvenda::test
