#pragma once

#include "io/e57/Nodes.h"
#include "io/e57/SourceDestBuffer.h"

#include <memory>
#include <vector>

namespace e57 {

struct CompressedVectorReaderImpl;
struct CompressedVectorWriterImpl;

// Reads the records of a compressed vector block by block into the buffers
// (at most their common capacity per call); read() returns 0 at the end.
class CompressedVectorReader {
public:
    CompressedVectorReader(const CompressedVectorNode &node, const std::vector<SourceDestBuffer> &buffers);
    ~CompressedVectorReader();
    CompressedVectorReader(CompressedVectorReader &&) noexcept;
    CompressedVectorReader &operator=(CompressedVectorReader &&) noexcept;
    unsigned read();
    void close();
    bool isOpen() const;

private:
    std::unique_ptr<CompressedVectorReaderImpl> d_;
};

// Appends records to a new compressed vector; the binary section is
// finished at close(). Only one writer of a file may be open at a time.
class CompressedVectorWriter {
public:
    CompressedVectorWriter(const CompressedVectorNode &node, const std::vector<SourceDestBuffer> &buffers);
    ~CompressedVectorWriter();
    CompressedVectorWriter(CompressedVectorWriter &&) noexcept;
    CompressedVectorWriter &operator=(CompressedVectorWriter &&) noexcept;
    void write(size_t recordCount);
    void close();
    bool isOpen() const;

private:
    std::unique_ptr<CompressedVectorWriterImpl> d_;
};

} // namespace e57
