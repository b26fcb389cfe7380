#pragma once

#include "io/las/LasTypes.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace las {

// Reads an uncompressed LAS file. The constructor reads and checks the
// header, the VLRs and the EVLRs against the file's size before anything is
// sized by a declared count; points then come in file order.
class Reader
{
public:
    // Throws IoError when the file cannot be opened, FormatError when it is
    // not a LAS file whose declared lengths fit its bytes, and FormatError
    // "unsupported version" for compressed point data.
    explicit Reader(const std::string &path);
    ~Reader();
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;

    const Header &header() const { return mHeader; }
    const std::vector<Vlr> &vlrs() const { return mVlrs; }
    const std::vector<Vlr> &evlrs() const { return mEvlrs; }

    // The next point; false after the last one. Throws IoError when the
    // file ends early.
    bool next(Point &point);

private:
    void readHeader();
    void readVlrs();
    void checkPointData();
    void readEvlrs();
    void readAt(std::uint64_t offset, void *data, std::size_t size, const char *what);
    void fillBuffer();

    std::FILE *mFile = nullptr;
    std::uint64_t mFileSize = 0;
    Header mHeader;
    std::vector<Vlr> mVlrs;
    std::vector<Vlr> mEvlrs;
    std::vector<char> mBuffer;
    std::size_t mBufferPos = 0;
    std::size_t mBufferEnd = 0;
    std::uint64_t mRead = 0;
};

// Decodes one record of point format `format` (0-10).
void decodePoint(const char *record, int format, Point &point);

} // namespace las
