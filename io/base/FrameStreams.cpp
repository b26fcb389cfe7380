#include "io/base/FrameStreams.h"

#include "core/tr_exception.h"
#include "io/base/CommitableOutput.h"
#include "io/base/StreamWindow.h"

#include <QCryptographicHash>

#include <algorithm>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

namespace HolmvarenAvro {
namespace {

// Frames held at once by each stream: their digests are computed together,
// spread over worker threads.
constexpr size_t kBatchFrames = 128;
// Frames one worker takes at least; fewer run on the calling thread alone.
constexpr size_t kFramesPerWorker = 16;

void digest(const uint8_t *data, size_t len, uint8_t *out)
{
    const QByteArray result = QCryptographicHash::hash(
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), static_cast<int>(len)), QCryptographicHash::Md5);
    std::memcpy(out, result.constData(), kDigestSize);
}

// Runs work(i) for every frame i < frames, on the calling thread and up to
// seven workers; returns once all are done.
template <typename Work> void forEachFrame(size_t frames, const Work &work)
{
    const size_t cores = std::max(1u, std::thread::hardware_concurrency());
    const size_t workers = std::min({frames / kFramesPerWorker, cores, size_t(8)});
    if (workers <= 1) {
        for (size_t i = 0; i < frames; ++i)
            work(i);
        return;
    }
    const auto range = [&](size_t part) {
        for (size_t i = frames * part / workers; i < frames * (part + 1) / workers; ++i)
            work(i);
    };
    std::vector<std::future<void>> running;
    for (size_t part = 1; part < workers; ++part)
        running.push_back(std::async(std::launch::async, range, part));
    range(0);
    for (std::future<void> &f : running)
        f.get();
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
            nextFrame();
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
            writeFrames(mFilled + 1, mWindow.position());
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
    uint8_t *frame(size_t i) { return mBatch.data() + i * kFrameSize; }

    // Moves on to the next frame of the batch, writing the batch when full.
    void nextFrame()
    {
        if (mFilled + 1 == kBatchFrames)
            writeFrames(kBatchFrames, kFramePayload);
        else
            ++mFilled;
        mWindow.restart(frame(mFilled), kFramePayload);
    }

    // Writes the first frames of the batch, full but the last one, which
    // holds lastPayload bytes, each followed by its digest; starts a new batch.
    void writeFrames(size_t frames, size_t lastPayload)
    {
        forEachFrame(frames, [&](size_t i) {
            const size_t payload = i + 1 == frames ? lastPayload : kFramePayload;
            digest(frame(i), payload, frame(i) + payload);
        });
        place(mBatch.data(), (frames - 1) * kFrameSize + lastPayload + kDigestSize);
        mFilled = 0;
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

    std::vector<uint8_t> mBatch = std::vector<uint8_t>(kBatchFrames * kFrameSize);
    size_t mFilled = 0; // the current frame of the batch; those before it are full
    OutputWindow mWindow{mBatch.data(), kFramePayload}; // the payload part of the current frame
    std::unique_ptr<avro::OutputStream> mOut;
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
    // Moves on to the next frame, verified ahead with the rest of its batch;
    // returns false when it has no payload. A short or damaged frame is
    // reported when it is reached, as "file_corrupt".
    bool loadFrame()
    {
        if (mNext == mFrames)
            readBatch();
        const size_t i = mNext++;
        mWindow.restart(0);
        if (mLengths[i] < kDigestSize || !mIntact[i])
            throw tr_exception("AvroTrException", "file_corrupt");
        const size_t payload = mLengths[i] - kDigestSize;
        mWindow.restart(frame(i), payload);
        return payload != 0;
    }

    uint8_t *frame(size_t i) { return mBatch.data() + i * kFrameSize; }

    // Reads up to a batch of frames (the last one of the input may be
    // short or empty) and checks their digests.
    void readBatch()
    {
        mFrames = 0;
        mNext = 0;
        bool more = true;
        while (more && mFrames < kBatchFrames) {
            size_t got = 0;
            while (got < kFrameSize) {
                const uint8_t *chunk = nullptr;
                size_t size = 0;
                if (!mIn->next(&chunk, &size))
                    break;
                const size_t n = std::min(size, kFrameSize - got);
                std::memcpy(frame(mFrames) + got, chunk, n);
                if (n < size)
                    mIn->backup(size - n);
                got += n;
            }
            more = got == kFrameSize;
            mLengths[mFrames++] = got;
        }
        forEachFrame(mFrames, [&](size_t i) {
            mIntact[i] = false;
            if (mLengths[i] < kDigestSize)
                return;
            const size_t payload = mLengths[i] - kDigestSize;
            uint8_t expected[kDigestSize];
            digest(frame(i), payload, expected);
            mIntact[i] = std::memcmp(expected, frame(i) + payload, kDigestSize) == 0;
        });
    }

    std::vector<uint8_t> mBatch = std::vector<uint8_t>(kBatchFrames * kFrameSize);
    size_t mLengths[kBatchFrames] = {};
    bool mIntact[kBatchFrames] = {};
    size_t mFrames = 0; // frames in the batch
    size_t mNext = 0;   // the next frame to hand out
    InputWindow mWindow{mBatch.data(), 0};
    std::unique_ptr<avro::InputStream> mIn;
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
