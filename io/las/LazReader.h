#pragma once

#include "io/las/LasTypes.h"
#include "io/las/LazVlr.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace las::laz {

class ChunkDecoder;

// Decodes the compressed point data of a LAZ file into uncompressed point
// records, chunk by chunk. The chunk table is read and every chunk's extent
// checked against the file when constructed; a chunk whose own lengths do
// not fit fails with FormatError "parse error ...".
class PointDecoder
{
public:
    // `pointsEnd` is where the point data must end (the EVLRs or the file end).
    PointDecoder(std::FILE *file, std::uint64_t fileSize, const Header &header, const Info &info,
                 std::uint64_t pointsEnd);
    ~PointDecoder();
    PointDecoder(const PointDecoder &) = delete;
    PointDecoder &operator=(const PointDecoder &) = delete;

    // Decodes the next `count` records into out (count x record length bytes).
    void decode(char *out, std::size_t count);

private:
    struct Chunk
    {
        std::uint64_t start;
        std::uint64_t bytes;
        std::uint64_t points;
    };
    void readChunkTable(std::uint64_t pointsEnd);
    void startChunk();
    void read(std::uint64_t offset, void *data, std::size_t size);

    std::FILE *mFile;
    std::uint64_t mFileSize;
    const Header &mHeader;
    Info mInfo;
    std::vector<Chunk> mChunks;
    std::size_t mNextChunk = 0;
    std::uint64_t mLeftInChunk = 0;
    std::vector<std::uint8_t> mBytes;
    std::unique_ptr<ChunkDecoder> mDecoder;
};

} // namespace las::laz
