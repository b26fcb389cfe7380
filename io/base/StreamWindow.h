#pragma once

#include "io/avro/Exception.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace HolmvarenAvro {

// The bookkeeping of a stream buffer lent out through next() and backup():
// the buffer's first end bytes are there to hand out (bytes read, or room to
// write), its first position bytes are handed out and not given back, and
// total is the stream's byte count. Byte is const uint8_t for an input
// stream, uint8_t for an output stream.
template <typename Byte>
class StreamWindow
{
public:
    // The buffer stays owned by the stream and outlives the window.
    StreamWindow(Byte *buffer, size_t end)
        : mBuffer(buffer)
        , mEnd(end)
    {
    }

    // Returns true when every byte up to the end is handed out.
    bool exhausted() const { return mPos == mEnd; }
    size_t position() const { return mPos; }
    uint64_t total() const { return mTotal; }

    // Starts over at the buffer's start with end bytes to hand out.
    void restart(size_t end)
    {
        mPos = 0;
        mEnd = end;
    }
    // Starts over on another buffer with end bytes to hand out.
    void restart(Byte *buffer, size_t end)
    {
        mBuffer = buffer;
        restart(end);
    }

    // Hands out the bytes up to the end.
    void handOut(Byte **data, size_t *len)
    {
        *data = mBuffer + mPos;
        *len = mEnd - mPos;
        mTotal += *len;
        mPos = mEnd;
    }

    // Takes back the last len bytes handed out.
    void backup(size_t len)
    {
        if (len > mPos)
            throw avro::Exception("Cannot back up more than was handed out");
        mPos -= len;
        mTotal -= len;
    }

    // Passes over up to len bytes of the buffer; returns how many.
    size_t skip(size_t len)
    {
        const size_t n = std::min(len, mEnd - mPos);
        mPos += n;
        mTotal += n;
        return n;
    }

    // Counts len bytes passed over outside the buffer.
    void skipUnbuffered(uint64_t len) { mTotal += len; }

private:
    Byte *mBuffer;
    size_t mPos = 0;
    size_t mEnd;
    uint64_t mTotal = 0;
};

using InputWindow = StreamWindow<const uint8_t>;
using OutputWindow = StreamWindow<uint8_t>;

} // namespace HolmvarenAvro
