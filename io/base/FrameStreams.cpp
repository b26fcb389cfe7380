#include "io/base/FrameStreams.h"

#include "core/tr_exception.h"
#include "io/base/CommitableOutput.h"
#include "io/base/StreamWindow.h"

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
        if (mWindow.exhausted())
            writeFrame();
        mWindow.handOut(data, len);
        return true;
    }

    void backup(size_t len) override { mWindow.backup(len); }
    uint64_t byteCount() const override { return mWindow.total(); }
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
        const size_t used = mWindow.position();
        digest(mHash, mFrame, used, mFrame + used);
        place(mFrame, used + kDigestSize);
        mWindow.restart(kFramePayload);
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
    OutputWindow mWindow{mFrame, kFramePayload}; // the payload part of the frame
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
        if (mWindow.exhausted() && !loadFrame())
            return false;
        mWindow.handOut(data, len);
        return true;
    }

    void backup(size_t len) override { mWindow.backup(len); }

    void skip(size_t len) override
    {
        while (len > 0) {
            if (mWindow.exhausted()) {
                loadFrame();
                continue;
            }
            len -= mWindow.skip(len);
        }
    }

    uint64_t byteCount() const override { return mWindow.total(); }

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
        mWindow.restart(0);
        if (got < kDigestSize)
            throw tr_exception("AvroTrException", "file_corrupt");
        const size_t payload = got - kDigestSize;
        uint8_t expected[kDigestSize];
        digest(mHash, mFrame, payload, expected);
        if (std::memcmp(expected, mFrame + payload, kDigestSize) != 0)
            throw tr_exception("AvroTrException", "file_corrupt");
        mWindow.restart(payload);
        return payload != 0;
    }

    uint8_t mFrame[kFrameSize];
    InputWindow mWindow{mFrame, 0};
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
