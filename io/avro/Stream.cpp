#include "io/avro/Stream.h"

#include "io/avro/Exception.h"

#include <algorithm>

namespace avro {

MemoryOutputStream::MemoryOutputStream(size_t chunkSize)
    : mChunkSize(std::max<size_t>(chunkSize, 1))
{
}

bool MemoryOutputStream::next(uint8_t **data, size_t *len)
{
    if (mUsed == mBuffer.size())
        mBuffer.resize(std::max(mBuffer.size() * 2, mBuffer.size() + mChunkSize));
    *data = mBuffer.data() + mUsed;
    *len = mBuffer.size() - mUsed;
    mUsed = mBuffer.size();
    return true;
}

void MemoryOutputStream::backup(size_t len)
{
    if (len > mUsed)
        throw Exception("Cannot back up more than was handed out");
    mUsed -= len;
}

std::vector<uint8_t> MemoryOutputStream::bytes() const
{
    return std::vector<uint8_t>(mBuffer.begin(), mBuffer.begin() + static_cast<std::ptrdiff_t>(mUsed));
}

MemoryInputStream::MemoryInputStream(const uint8_t *data, size_t len, size_t chunkSize)
    : mData(data)
    , mSize(len)
    , mChunkSize(chunkSize)
{
}

void MemoryInputStream::reset(const uint8_t *data, size_t len)
{
    mData = data;
    mSize = len;
    mPos = 0;
}

bool MemoryInputStream::next(const uint8_t **data, size_t *len)
{
    if (mPos >= mSize)
        return false;
    size_t n = mSize - mPos;
    if (mChunkSize != 0)
        n = std::min(n, mChunkSize);
    *data = mData + mPos;
    *len = n;
    mPos += n;
    return true;
}

void MemoryInputStream::backup(size_t len)
{
    if (len > mPos)
        throw Exception("Cannot back up more than was handed out");
    mPos -= len;
}

void MemoryInputStream::skip(size_t len)
{
    mPos += std::min(len, mSize - mPos);
}

} // namespace avro
