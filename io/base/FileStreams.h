#pragma once

#include "io/avro/Stream.h"

#include <cstdint>
#include <memory>

class QString;

namespace Approximator {
class Proxy;
}

namespace HolmvarenAvro {

// Bytes move to and from the disk in transfers of this size.
constexpr size_t kFileBufferSize = 10 * 1024 * 1024;

// An output stream into a QSaveFile on path; a CommitableOutput. The target
// is replaced only by commit; destroying it uncommitted leaves the target
// untouched. With a proxy, its stepper counts bytes written against
// expectedSize, and pause and stop are honoured after every transfer.
// Throws "file_cannot_write" when the file cannot be opened,
// "file_write_failed" when bytes cannot be written or committed.
std::unique_ptr<avro::OutputStream> openFileOutputStream(const QString &path, uint64_t expectedSize,
                                                         Approximator::Proxy *proxy);

// An input stream over the file at path; with a proxy, its stepper counts
// bytes read against the file size. Throws "file_non_existent",
// "file_cannot_read", "file_read_failed" or "file_cannot_seek".
std::unique_ptr<avro::InputStream> openFileInputStream(const QString &path, Approximator::Proxy *proxy);

} // namespace HolmvarenAvro
