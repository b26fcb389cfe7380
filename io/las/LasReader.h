#pragma once

#include "io/las/LasTypes.h"
#include "io/las/LazVlr.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace las {

namespace laz {
class PointDecoder;
}

// Reads a LAS or LAZ file. The constructor reads and checks the header, the
// VLRs, the EVLRs and (LAZ) the chunk table against the file's size before
// anything is sized by a declared count; points then come in file order.
class Reader
{
public:
    // Throws IoError when the file cannot be opened, FormatError when it is
    // not a LAS file whose declared lengths fit its bytes ("parse error ..."
    // for LAZ chunks), and FormatError "unsupported version ..." for
    // compressed data the codec does not decode.
    explicit Reader(const std::string &path);
    ~Reader();
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;

    const Header &header() const { return mHeader; }
    const std::vector<Vlr> &vlrs() const { return mVlrs; }
    const std::vector<Vlr> &evlrs() const { return mEvlrs; }
    // The LAZ record of compressed point data.
    const laz::Info &lazInfo() const { return mLazInfo; }

    // The next point; false after the last one. Throws IoError when the
    // file ends early, FormatError when a LAZ chunk is damaged.
    bool next(Point &point);

private:
    void readHeader();
    void readVlrs();
    void checkPointData();
    void readEvlrs();
    void startDecoder();
    void readAt(std::uint64_t offset, void *data, std::size_t size, const char *what);
    void fillBuffer();

    std::FILE *mFile = nullptr;
    laz::Info mLazInfo;
    std::uint64_t mFileSize = 0;
    Header mHeader;
    std::vector<Vlr> mVlrs;
    std::vector<Vlr> mEvlrs;
    std::unique_ptr<laz::PointDecoder> mDecoder;
    std::vector<char> mBuffer;
    std::size_t mBufferPos = 0;
    std::size_t mBufferEnd = 0;
    std::uint64_t mRead = 0;
};

// Decodes one record of point format `format` (0-10).
void decodePoint(const char *record, int format, Point &point);

} // namespace las
