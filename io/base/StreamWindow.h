#pragma once

#include "io/avro/Exception.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace HolmvarenAvro {

// The part of an output stream's buffer handed out to the encoder: what it
// holds, what it gave back, and the stream's byte count.
class OutputWindow
{
public:
    // The buffer stays owned by the stream and outlives the window.
    OutputWindow(uint8_t *buffer, size_t capacity)
        : mBuffer(buffer)
        , mCapacity(capacity)
    {
    }

    bool full() const { return mUsed == mCapacity; }
    // Returns the bytes handed out and not given back, from the buffer's start.
    size_t used() const { return mUsed; }
    uint64_t total() const { return mTotal; }

    // Hands out the rest of the buffer.
    void handOut(uint8_t **data, size_t *len)
    {
        *data = mBuffer + mUsed;
        *len = mCapacity - mUsed;
        mTotal += *len;
        mUsed = mCapacity;
    }

    // Takes back the last len bytes handed out.
    void backup(size_t len)
    {
        if (len > mUsed)
            throw avro::Exception("Cannot back up more than was handed out");
        mUsed -= len;
        mTotal -= len;
    }

    // Empties the buffer once its bytes are written.
    void clear() { mUsed = 0; }

private:
    uint8_t *mBuffer;
    size_t mCapacity;
    size_t mUsed = 0;
    uint64_t mTotal = 0;
};

// The part of an input stream's buffer handed out to the decoder: what is
// left to hand out, what it gave back, and the stream's byte count.
class InputWindow
{
public:
    // The buffer stays owned by the stream and outlives the window.
    explicit InputWindow(const uint8_t *buffer)
        : mBuffer(buffer)
    {
    }

    // Returns true when every byte in the buffer has been handed out.
    bool empty() const { return mPos == mEnd; }
    uint64_t total() const { return mTotal; }

    // Starts over on a buffer refilled with len bytes.
    void fill(size_t len)
    {
        mPos = 0;
        mEnd = len;
    }

    // Hands out the bytes left in the buffer.
    void handOut(const uint8_t **data, size_t *len)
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

    // Passes over up to len buffered bytes; returns how many.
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
    const uint8_t *mBuffer;
    size_t mPos = 0;
    size_t mEnd = 0;
    uint64_t mTotal = 0;
};

} // namespace HolmvarenAvro
