#include "io/base/FrameStreams.h"

#include "core/tr_exception.h"
#include "io/avro/Exception.h"
#include "io/base/CommitableOutput.h"

#include <QCryptographicHash>

#include <algorithm>
#include <cstring>

namespace HolmvarenAvro {
namespace {

void digest(QCryptographicHash &hash, const uint8_t *data, size_t len, uint8_t *out)
{
    hash.reset();
    hash.addData(reinterpret_cast<const char *>(data), static_cast<int>(len));
    const QByteArray result = hash.result();
    std::memcpy(out, result.constData(), kDigestSize);
}

class FrameOutputStream : public avro::OutputStream, public CommitableOutput
{
public:
    explicit FrameOutputStream(std::unique_ptr<avro::OutputStream> output)
        : mOut(std::move(output))
    {
    }

    ~FrameOutputStream() override
    {
        try {
            cancel();
        } catch (...) {
        }
    }

    bool next(uint8_t **data, size_t *len) override
    {
        if (!mOut)
            return false;
        if (mUsed == kFramePayload)
            writeFrame();
        *data = mFrame + mUsed;
        *len = kFramePayload - mUsed;
        mTotal += *len;
        mUsed = kFramePayload;
        return true;
    }

    void backup(size_t len) override
    {
        if (len > mUsed)
            throw avro::Exception("Cannot back up more than was handed out");
        mUsed -= len;
        mTotal -= len;
    }

    uint64_t byteCount() const override { return mTotal; }
    void flush() override {}

    void commit() override
    {
        if (!mOut)
            return;
        try {
            writeFrame();
            mOut->flush();
            if (auto *commitable = dynamic_cast<CommitableOutput *>(mOut.get()))
                commitable->commit();
        } catch (...) {
            // A failed commit is final: the output is discarded, never committed later.
            cancel();
            throw;
        }
        mOut.reset();
    }

    void cancel() override
    {
        if (!mOut)
            return;
        std::unique_ptr<avro::OutputStream> out = std::move(mOut);
        if (auto *commitable = dynamic_cast<CommitableOutput *>(out.get()))
            commitable->cancel();
    }

private:
    void writeFrame()
    {
        digest(mHash, mFrame, mUsed, mFrame + mUsed);
        place(mFrame, mUsed + kDigestSize);
        mUsed = 0;
    }

    void place(const uint8_t *bytes, size_t len)
    {
        while (len > 0) {
            uint8_t *chunk = nullptr;
            size_t size = 0;
            if (!mOut->next(&chunk, &size))
                throw tr_exception("AvroTrException", "file_write_failed");
            const size_t n = std::min(len, size);
            std::memcpy(chunk, bytes, n);
            if (n < size)
                mOut->backup(size - n);
            bytes += n;
            len -= n;
        }
    }

    uint8_t mFrame[kFrameSize];
    size_t mUsed = 0; // payload bytes handed out of the current frame
    uint64_t mTotal = 0;
    std::unique_ptr<avro::OutputStream> mOut;
    QCryptographicHash mHash{QCryptographicHash::Md5};
};

class FrameInputStream : public avro::InputStream
{
public:
    explicit FrameInputStream(std::unique_ptr<avro::InputStream> input)
        : mIn(std::move(input))
    {
    }

    bool next(const uint8_t **data, size_t *len) override
    {
        if (mPos == mEnd && !loadFrame())
            return false;
        *data = mFrame + mPos;
        *len = mEnd - mPos;
        mTotal += *len;
        mPos = mEnd;
        return true;
    }

    void backup(size_t len) override
    {
        if (len > mPos)
            throw avro::Exception("Cannot back up more than was handed out");
        mPos -= len;
        mTotal -= len;
    }

    void skip(size_t len) override
    {
        while (len > 0) {
            if (mPos == mEnd) {
                loadFrame();
                continue;
            }
            const size_t n = std::min(len, mEnd - mPos);
            mPos += n;
            mTotal += n;
            len -= n;
        }
    }

    uint64_t byteCount() const override { return mTotal; }

private:
    // Reads and verifies the next frame; returns false when it has no payload.
    bool loadFrame()
    {
        size_t got = 0;
        while (got < kFrameSize) {
            const uint8_t *chunk = nullptr;
            size_t size = 0;
            if (!mIn->next(&chunk, &size))
                break;
            const size_t n = std::min(size, kFrameSize - got);
            std::memcpy(mFrame + got, chunk, n);
            if (n < size)
                mIn->backup(size - n);
            got += n;
        }
        mPos = mEnd = 0;
        if (got < kDigestSize)
            throw tr_exception("AvroTrException", "file_corrupt");
        const size_t payload = got - kDigestSize;
        uint8_t expected[kDigestSize];
        digest(mHash, mFrame, payload, expected);
        if (std::memcmp(expected, mFrame + payload, kDigestSize) != 0)
            throw tr_exception("AvroTrException", "file_corrupt");
        mEnd = payload;
        return payload != 0;
    }

    uint8_t mFrame[kFrameSize];
    size_t mPos = 0;
    size_t mEnd = 0;
    uint64_t mTotal = 0;
    std::unique_ptr<avro::InputStream> mIn;
    QCryptographicHash mHash{QCryptographicHash::Md5};
};

class NullOutputStream : public avro::OutputStream
{
public:
    bool next(uint8_t **data, size_t *len) override
    {
        *data = mScratch;
        *len = sizeof(mScratch);
        return true;
    }
    void backup(size_t) override {}
    uint64_t byteCount() const override { return 0; }
    void flush() override {}

private:
    uint8_t mScratch[kFrameSize];
};

} // namespace

std::unique_ptr<avro::OutputStream> makeFrameOutputStream(std::unique_ptr<avro::OutputStream> output)
{
    return std::make_unique<FrameOutputStream>(std::move(output));
}

std::unique_ptr<avro::InputStream> makeFrameInputStream(std::unique_ptr<avro::InputStream> input)
{
    return std::make_unique<FrameInputStream>(std::move(input));
}

std::unique_ptr<avro::OutputStream> makeNullOutputStream()
{
    return std::make_unique<NullOutputStream>();
}

} // namespace HolmvarenAvro
