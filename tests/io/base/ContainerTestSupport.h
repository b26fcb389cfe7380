#pragma once

#include "io/avro/Schema.h"
#include "io/base/FrameStreams.h"
#include "tests/common/AvroTestSupport.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <gtest/gtest.h>

namespace korvenda::test {

// Cuts a payload into frames of the container, each followed by its MD5.
inline QByteArray framed(const QByteArray &payload)
{
    QByteArray out;
    for (int at = 0; at < payload.size(); at += int(HolmvarenAvro::kFramePayload)) {
        const QByteArray part = payload.mid(at, int(HolmvarenAvro::kFramePayload));
        out += part + QCryptographicHash::hash(part, QCryptographicHash::Md5);
    }
    return out;
}

// Returns the payload of a framed file, checking every digest.
inline QByteArray unframed(const QByteArray &file)
{
    QByteArray payload;
    for (int at = 0; at < file.size(); at += int(HolmvarenAvro::kFrameSize)) {
        const QByteArray frame = file.mid(at, int(HolmvarenAvro::kFrameSize));
        const QByteArray part = frame.left(frame.size() - 16);
        EXPECT_EQ(QCryptographicHash::hash(part, QCryptographicHash::Md5), frame.right(16)) << "frame " << at / 8192;
        payload += part;
    }
    return payload;
}

// A record with a name and an array of doubles, as the tests' files hold.
constexpr const char *kValuesSchema = R"({"type": "record", "name": "Project", "fields": [
    {"name": "_types", "type": ["null", {"type": "record", "name": "PointD", "fields": [
        {"name": "x", "type": "double"}, {"name": "y", "type": "double"}]}]},
    {"name": "name", "type": "string"},
    {"name": "values", "type": {"type": "array", "items": "double"}}]})";

} // namespace korvenda::test
