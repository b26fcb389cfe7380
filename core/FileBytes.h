#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Approximator {
class Proxy;
}

// Returns the chunk in which a file of size bytes is read: 1 MiB up to
// 104,857,699 bytes, about a hundredth of the file above.
std::int64_t fileReadChunkSize(std::int64_t size);

// Reads the whole file into bytes, in chunks; with a proxy, steps the proxy's
// own stepper by the bytes read and passes its check point between chunks
// (which blocks while paused and throws when stopped). Returns false, with
// a line in the debug log, when the file cannot be opened (bytes untouched)
// or read (bytes keep the file's size). Throws "Approximator mutliple cast"
// when the proxy was turned into another node.
bool readFileBytesWithProgress(const QString &path, std::vector<unsigned char> &bytes,
                               Approximator::Proxy *proxy);
// The same without progress.
bool readFileBytes(const QString &path, std::vector<unsigned char> &bytes);

// Writes length bytes through a save file in chunks of 1 MiB, with the check
// point of proxy before each; returns true once committed. A failure or a stop
// leaves an existing file at path unchanged.
bool writeFileBytes(const QString &path, const void *data, std::size_t length,
                    Approximator::Proxy &proxy);
