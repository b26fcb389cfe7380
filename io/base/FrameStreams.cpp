#include "io/base/FrameStreams.h"

#include "core/tr_exception.h"
#include "io/base/BatchWorkers.h"
#include "io/base/CommitableOutput.h"
#include "io/base/StreamWindow.h"

#include <QCryptographicHash>

#include <algorithm>
#include <cstring>
#include <exception>
#include <utility>
#include <vector>

namespace HolmvarenAvro {
namespace {

// Frames of one batch: the writer digests a full batch while it fills the
// next one, the reader checks the batch after the one it hands out.
constexpr size_t kBatchFrames = 128;
// Frames a worker takes at a time.
constexpr size_t kFramesPerRun = 8;

void digest(const uint8_t *data, size_t len, uint8_t *out)
{
    const QByteArray result = QCryptographicHash::hash(
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), static_cast<int>(len)), QCryptographicHash::Md5);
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
            placeDigested();
            const size_t frames = mFilled + 1;
            const size_t lastPayload = mWindow.position();
            digestFilled(frames, lastPayload);
            mWorkers.wait();
            place(mFilling, (frames - 1) * kFrameSize + lastPayload + kDigestSize);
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
        try {
            mWorkers.wait();
        } catch (...) {
        }
        if (auto *commitable = dynamic_cast<CommitableOutput *>(out.get()))
            commitable->cancel();
    }

private:
    static uint8_t *frame(uint8_t *batch, size_t i) { return batch + i * kFrameSize; }

    // Moves on to the next frame. A full batch is handed to the workers and
    // filling goes on in the other buffer, once the batch digested there is written.
    void nextFrame()
    {
        if (mFilled + 1 == kBatchFrames) {
            placeDigested();
            digestFilled(kBatchFrames, kFramePayload);
            std::swap(mFilling, mDigesting);
            mFilled = 0;
        } else {
            ++mFilled;
        }
        mWindow.restart(frame(mFilling, mFilled), kFramePayload);
    }

    // Starts the digests of the first frames of the batch being filled, full
    // but the last one, which holds lastPayload bytes.
    void digestFilled(size_t frames, size_t lastPayload)
    {
        uint8_t *batch = mFilling;
        mWorkers.start(frames, kFramesPerRun, [batch, frames, lastPayload](size_t first, size_t end) {
            for (size_t i = first; i < end; ++i) {
                const size_t payload = i + 1 == frames ? lastPayload : kFramePayload;
                digest(frame(batch, i), payload, frame(batch, i) + payload);
            }
        });
    }

    // Writes the full batch whose digests are under way, once they are done.
    void placeDigested()
    {
        if (!mWorkers.busy())
            return;
        mWorkers.wait();
        place(mDigesting, kBatchFrames * kFrameSize);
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

    std::vector<uint8_t> mBuffers = std::vector<uint8_t>(2 * kBatchFrames * kFrameSize);
    uint8_t *mFilling = mBuffers.data();                              // the batch being filled
    uint8_t *mDigesting = mBuffers.data() + kBatchFrames * kFrameSize; // the full batch being digested
    size_t mFilled = 0; // the current frame of the batch; those before it are full
    OutputWindow mWindow{mFilling, kFramePayload}; // the payload part of the current frame
    std::unique_ptr<avro::OutputStream> mOut;
    BatchWorkers mWorkers; // destroyed first: no worker outlives the buffers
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

    // The input's bytes left, and the two batches' bytes read from it: digests included, an upper bound.
    uint64_t bytesLeft() const override
    {
        const uint64_t input = mIn->bytesLeft();
        return input == kUnknownLength ? input : input + 2 * kBatchFrames * kFrameSize;
    }

private:
    // Frames read in one go, their lengths and whether their digests hold.
    struct Batch
    {
        std::vector<uint8_t> bytes = std::vector<uint8_t>(kBatchFrames * kFrameSize);
        size_t lengths[kBatchFrames] = {};
        bool intact[kBatchFrames] = {};
        size_t frames = 0;
        // What reading the input threw after the frames read; thrown when they are handed out.
        std::exception_ptr failure;

        uint8_t *frame(size_t i) { return bytes.data() + i * kFrameSize; }
        // Returns true when the input may hold frames after this batch.
        bool full() const { return frames == kBatchFrames && lengths[frames - 1] == kFrameSize && !failure; }
    };

    // Moves on to the next frame; returns false when it has no payload. A
    // short or damaged frame is reported when it is reached, as "file_corrupt".
    bool loadFrame()
    {
        mWindow.restart(0);
        while (mNext == mCurrent->frames) {
            if (mCurrent->failure)
                std::rethrow_exception(mCurrent->failure);
            nextBatch();
        }
        const size_t i = mNext++;
        if (mCurrent->lengths[i] < kDigestSize || !mCurrent->intact[i])
            throw tr_exception("AvroTrException", "file_corrupt");
        const size_t payload = mCurrent->lengths[i] - kDigestSize;
        mWindow.restart(mCurrent->frame(i), payload);
        return payload != 0;
    }

    // Makes the batch read ahead current (or reads one now), then reads the
    // batch after it and starts checking it.
    void nextBatch()
    {
        if (mWorkers.busy()) {
            mWorkers.wait();
            std::swap(mCurrent, mAhead);
        } else {
            read(*mCurrent);
            check(*mCurrent);
            mWorkers.wait();
        }
        mNext = 0;
        if (mCurrent->full()) {
            read(*mAhead);
            check(*mAhead);
        }
    }

    // Reads up to a batch of frames; the last one of the input may be short or empty.
    void read(Batch &batch)
    {
        batch.frames = 0;
        batch.failure = nullptr;
        try {
            bool more = true;
            while (more && batch.frames < kBatchFrames) {
                size_t got = 0;
                while (got < kFrameSize) {
                    const uint8_t *chunk = nullptr;
                    size_t size = 0;
                    if (!mIn->next(&chunk, &size))
                        break;
                    const size_t n = std::min(size, kFrameSize - got);
                    std::memcpy(batch.frame(batch.frames) + got, chunk, n);
                    if (n < size)
                        mIn->backup(size - n);
                    got += n;
                }
                more = got == kFrameSize;
                batch.lengths[batch.frames++] = got;
            }
        } catch (...) {
            batch.failure = std::current_exception();
        }
    }

    // Starts checking the digests of the batch on the workers.
    void check(Batch &batch)
    {
        Batch *b = &batch;
        mWorkers.start(batch.frames, kFramesPerRun, [b](size_t first, size_t end) {
            for (size_t i = first; i < end; ++i) {
                b->intact[i] = false;
                if (b->lengths[i] < kDigestSize)
                    continue;
                const size_t payload = b->lengths[i] - kDigestSize;
                uint8_t expected[kDigestSize];
                digest(b->frame(i), payload, expected);
                b->intact[i] = std::memcmp(expected, b->frame(i) + payload, kDigestSize) == 0;
            }
        });
    }

    Batch mBatches[2];
    Batch *mCurrent = &mBatches[0]; // the batch handed out
    Batch *mAhead = &mBatches[1];   // the batch after it, being checked while the workers are busy
    size_t mNext = 0;               // the next frame of the current batch to hand out
    InputWindow mWindow{mBatches[0].bytes.data(), 0};
    std::unique_ptr<avro::InputStream> mIn;
    BatchWorkers mWorkers; // destroyed first: no worker outlives the batches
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
