#pragma once

#include "io/las/LazVlr.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace las::laz {

class Encoder;
class PointwiseCodecs;

// Compresses point records of formats 0-3 into point-wise chunks (item
// version 2). The point data is 8 bytes for the chunk table's file offset
// (the caller's), the chunks, then the chunk table.
class PointEncoder
{
public:
    PointEncoder(const Info &info, int recordLength);
    ~PointEncoder();
    PointEncoder(const PointEncoder &) = delete;
    PointEncoder &operator=(const PointEncoder &) = delete;

    void add(const char *record);
    // Ends the last chunk and appends the chunk table.
    void finish();

    // Chunk bytes ready to be written after those taken before.
    std::vector<std::uint8_t> &pending() { return mPending; }
    // Where the chunk table starts, counted from the start of the point data.
    std::uint64_t chunkTableOffset() const { return mTableOffset; }

private:
    void endChunk();

    Info mInfo;
    std::size_t mRecordLength;
    std::unique_ptr<PointwiseCodecs> mCodecs;
    std::unique_ptr<Encoder> mEncoder;
    std::vector<std::uint8_t> mPending;
    std::vector<std::uint32_t> mChunkBytes;
    std::uint64_t mInChunk = 0;
    std::uint64_t mWritten = 8;
    std::uint64_t mTableOffset = 0;
};

} // namespace las::laz
