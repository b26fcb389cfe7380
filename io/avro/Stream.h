#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace avro {

// Byte sink handing out writable chunks; encoders fill them in place.
class OutputStream
{
public:
    virtual ~OutputStream() = default;
    // Hands out the next writable chunk; returns false when no space can be given.
    virtual bool next(uint8_t **data, size_t *len) = 0;
    // Gives back the last len bytes of the last chunk unused.
    virtual void backup(size_t len) = 0;
    // Returns the bytes handed out minus those given back.
    virtual uint64_t byteCount() const = 0;
    virtual void flush() = 0;
};

// Byte source handing out readable chunks.
class InputStream
{
public:
    virtual ~InputStream() = default;
    // Hands out the next readable chunk; returns false at the end of the data.
    virtual bool next(const uint8_t **data, size_t *len) = 0;
    // Returns the last len bytes of the last chunk unread.
    virtual void backup(size_t len) = 0;
    // Consumes len bytes without handing them out.
    virtual void skip(size_t len) = 0;
    // Returns the bytes handed out minus those given back.
    virtual uint64_t byteCount() const = 0;
    // Returns at least as many bytes as are still to come (not yet handed
    // out, or given back); kUnknownLength when the stream cannot tell.
    virtual uint64_t bytesLeft() const { return kUnknownLength; }

    static constexpr uint64_t kUnknownLength = ~uint64_t(0);
};

// Output into a growing block of memory.
class MemoryOutputStream : public OutputStream
{
public:
    explicit MemoryOutputStream(size_t chunkSize = 4096);

    bool next(uint8_t **data, size_t *len) override;
    void backup(size_t len) override;
    uint64_t byteCount() const override { return mUsed; }
    void flush() override {}

    // Returns the bytes written so far (valid until the next write).
    const uint8_t *data() const { return mBuffer.data(); }
    // Returns a copy of the bytes written so far.
    std::vector<uint8_t> bytes() const;
    // Forgets everything written, keeping the memory.
    void clear() { mUsed = 0; }

private:
    std::vector<uint8_t> mBuffer;
    size_t mUsed = 0;
    size_t mChunkSize;
};

// Input from a block of memory that the caller keeps alive; chunkSize limits
// the chunks handed out (0 = the whole block at once).
class MemoryInputStream : public InputStream
{
public:
    MemoryInputStream(const uint8_t *data, size_t len, size_t chunkSize = 0);

    // Starts over on another block.
    void reset(const uint8_t *data, size_t len);

    bool next(const uint8_t **data, size_t *len) override;
    void backup(size_t len) override;
    void skip(size_t len) override;
    uint64_t byteCount() const override { return mPos; }
    uint64_t bytesLeft() const override { return mSize - mPos; }

private:
    const uint8_t *mData;
    size_t mSize;
    size_t mPos = 0;
    size_t mChunkSize;
};

} // namespace avro
