#include "io/avro/Decoder.h"
#include "io/base/CommitableOutput.h"
#include "io/base/FrameStreams.h"

#include "ContainerTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace korvenda::test;
using HolmvarenAvro::kFramePayload;
using HolmvarenAvro::kFrameSize;

// An output of limited capacity that records how it was ended.
class RecordingOutput : public avro::MemoryOutputStream, public HolmvarenAvro::CommitableOutput
{
public:
    RecordingOutput(size_t capacity, int *commits, int *cancels)
        : mCapacity(capacity)
        , mCommits(commits)
        , mCancels(cancels)
    {
    }
    bool next(uint8_t **data, size_t *len) override
    {
        if (byteCount() >= mCapacity)
            return false;
        MemoryOutputStream::next(data, len);
        const size_t free = size_t(mCapacity - (byteCount() - *len));
        if (*len > free) {
            MemoryOutputStream::backup(*len - free);
            *len = free;
        }
        return true;
    }
    void commit() override { ++*mCommits; }
    void cancel() override { ++*mCancels; }

private:
    uint64_t mCapacity;
    int *mCommits;
    int *mCancels;
};

// Memory output that leaves its bytes in target when destroyed.
class CapturingOutput : public avro::MemoryOutputStream
{
public:
    explicit CapturingOutput(QByteArray *target)
        : mTarget(target)
    {
    }
    ~CapturingOutput() override { *mTarget = QByteArray(reinterpret_cast<const char *>(data()), int(byteCount())); }

private:
    QByteArray *mTarget;
};

// Writes payload bytes of the given count (byte i = i mod 251) and commits.
QByteArray writeFrames(size_t count)
{
    QByteArray file;
    auto frames = HolmvarenAvro::makeFrameOutputStream(std::make_unique<CapturingOutput>(&file));
    size_t written = 0;
    while (written < count) {
        uint8_t *data;
        size_t len;
        EXPECT_TRUE(frames->next(&data, &len));
        const size_t n = std::min(len, count - written);
        for (size_t i = 0; i < n; ++i)
            data[i] = uint8_t((written + i) % 251);
        frames->backup(len - n);
        written += n;
    }
    EXPECT_EQ(frames->byteCount(), count);
    dynamic_cast<HolmvarenAvro::CommitableOutput &>(*frames).commit();
    return file;
}

QByteArray pattern(size_t count)
{
    QByteArray p(int(count), 0);
    for (size_t i = 0; i < count; ++i)
        p[int(i)] = char(i % 251);
    return p;
}

class FrameLayoutTest : public ::testing::TestWithParam<size_t>
{
};

TEST_P(FrameLayoutTest, PayloadIsCutIntoDigestedFrames)
{
    const size_t count = GetParam();
    const QByteArray file = writeFrames(count);
    const size_t frames = count == 0 ? 1 : (count + kFramePayload - 1) / kFramePayload;
    EXPECT_EQ(size_t(file.size()), count + 16 * frames);
    EXPECT_EQ(file, framed(pattern(count)) + (count == 0 ? QCryptographicHash::hash("", QCryptographicHash::Md5) : ""));

    // Read back through the frame input stream in chunks of any size.
    auto in = HolmvarenAvro::makeFrameInputStream(std::make_unique<avro::MemoryInputStream>(
        reinterpret_cast<const uint8_t *>(file.constData()), size_t(file.size()), 1000));
    QByteArray payload;
    const uint8_t *data;
    size_t len;
    while (size_t(payload.size()) < count && in->next(&data, &len))
        payload.append(reinterpret_cast<const char *>(data), int(len));
    EXPECT_EQ(payload, pattern(count));
    // The data has no end marker: reading on finds no frame.
    if (count != 0) {
        EXPECT_EQ(trKeyOf([&] { in->next(&data, &len); }), "file_corrupt");
    }
}

// Exact multiples of the payload are read in KnownFramesOfTheSmallestAndExactSizes.
// The larger sizes span batches of frames digested together: one batch
// exactly, one byte more, and several batches with a partial last frame.
INSTANTIATE_TEST_SUITE_P(Sizes, FrameLayoutTest,
                         ::testing::Values(0, 1, 8175, 8177, 20000, 128 * 8176, 128 * 8176 + 1, 3'000'001));

TEST(FrameStreamsTest, DamagedFrameOfALargeFileFailsWhereItIsReached)
{
    const size_t frames = 300;
    const QByteArray file = writeFrames(frames * kFramePayload - 100);
    for (const size_t damaged : {size_t(0), size_t(5), size_t(127), size_t(128), size_t(200), frames - 1}) {
        SCOPED_TRACE(damaged);
        QByteArray copy = file;
        copy[int(damaged * kFrameSize + 77)] = char(copy[int(damaged * kFrameSize + 77)] ^ 0x20);
        auto in = HolmvarenAvro::makeFrameInputStream(std::make_unique<avro::MemoryInputStream>(
            reinterpret_cast<const uint8_t *>(copy.constData()), size_t(copy.size()), 4096));
        size_t read = 0;
        const uint8_t *data;
        size_t len;
        EXPECT_EQ(trKeyOf([&] {
                      while (in->next(&data, &len))
                          read += len;
                  }),
                  "file_corrupt");
        EXPECT_EQ(read, damaged * kFramePayload);
    }
}

// An input whose bytes end in a read failure at a given offset.
class FailingInput : public avro::MemoryInputStream
{
public:
    FailingInput(const QByteArray &bytes, size_t failAt)
        : MemoryInputStream(reinterpret_cast<const uint8_t *>(bytes.constData()), failAt, 3000)
    {
    }
    bool next(const uint8_t **data, size_t *len) override
    {
        if (!MemoryInputStream::next(data, len))
            throw tr_exception("AvroTrException", "file_read_failed");
        return true;
    }
};

// Frames are read a batch ahead of the reader: a failure of the input shows
// only once every whole frame before it is handed out.
TEST(FrameStreamsTest, ReadFailureShowsWhereTheReaderReachesIt)
{
    const size_t frames = 400;
    const QByteArray file = writeFrames(frames * kFramePayload - 100);
    for (const size_t failingFrame : {size_t(0), size_t(1), size_t(128), size_t(129), size_t(300)}) {
        SCOPED_TRACE(failingFrame);
        auto in = HolmvarenAvro::makeFrameInputStream(
            std::make_unique<FailingInput>(file, failingFrame * kFrameSize + 500));
        size_t read = 0;
        const uint8_t *data;
        size_t len;
        EXPECT_EQ(trKeyOf([&] {
                      while (in->next(&data, &len))
                          read += len;
                  }),
                  "file_read_failed");
        EXPECT_EQ(read, failingFrame * kFramePayload);
    }
}

// Readers trust a count only as far as the input can hold its items: the
// bytes left are exact for memory, an upper bound through the frames.
TEST(FrameStreamsTest, BytesLeftBoundWhatIsStillToCome)
{
    const size_t count = 3'000'001;
    const QByteArray file = writeFrames(count);
    const QByteArray payload = pattern(count);
    for (const size_t taken : {size_t(0), size_t(1), size_t(8176), size_t(2'000'000), count}) {
        SCOPED_TRACE(taken);
        avro::MemoryInputStream plain(reinterpret_cast<const uint8_t *>(payload.constData()), count, 5000);
        auto framedInput = HolmvarenAvro::makeFrameInputStream(std::make_unique<avro::MemoryInputStream>(
            reinterpret_cast<const uint8_t *>(file.constData()), size_t(file.size()), 7000));
        for (avro::InputStream *in : {static_cast<avro::InputStream *>(&plain), framedInput.get()}) {
            avro::DecoderPtr d = avro::binaryDecoder();
            d->init(*in);
            std::vector<uint8_t> bytes;
            d->decodeFixed(taken, bytes);
            const uint64_t left = d->bytesLeft();
            if (in == &plain) {
                EXPECT_EQ(left, count - taken);
            } else {
                EXPECT_GE(left, count - taken);
                EXPECT_LT(left, 2 * size_t(file.size()));
            }
        }
    }
    avro::DecoderPtr unset = avro::binaryDecoder();
    EXPECT_EQ(unset->bytesLeft(), 0u);
}

TEST(FrameStreamsTest, KnownFramesOfTheSmallestAndExactSizes)
{
    // One payload byte: the smallest last frame, 17 bytes.
    const QByteArray one = writeFrames(1);
    ASSERT_EQ(one.size(), 17);
    EXPECT_EQ(one.mid(1).toHex(), QCryptographicHash::hash(QByteArray(1, 0), QCryptographicHash::Md5).toHex());
    // Nothing written: a frame that holds the digest of nothing.
    EXPECT_EQ(writeFrames(0).toHex(), "d41d8cd98f00b204e9800998ecf8427e");
    // Exactly two payloads: two full frames and nothing after them.
    const QByteArray two = writeFrames(2 * kFramePayload);
    EXPECT_EQ(size_t(two.size()), 2 * kFrameSize);
    EXPECT_EQ(two, framed(pattern(2 * kFramePayload)));
}

TEST(FrameStreamsTest, ReaderStopsAtAnEmptyFrameAndFailsPastTheEnd)
{
    const QByteArray full = writeFrames(kFramePayload);
    auto readAllOf = [](const QByteArray &file) {
        auto in = HolmvarenAvro::makeFrameInputStream(std::make_unique<avro::MemoryInputStream>(
            reinterpret_cast<const uint8_t *>(file.constData()), size_t(file.size())));
        const uint8_t *data;
        size_t len;
        size_t total = 0;
        while (in->next(&data, &len))
            total += len;
        return total;
    };
    EXPECT_EQ(trKeyOf([&] { readAllOf(full); }), "file_corrupt");
    const QByteArray ended = full + QCryptographicHash::hash("", QCryptographicHash::Md5);
    EXPECT_EQ(readAllOf(ended), kFramePayload);

    auto in = HolmvarenAvro::makeFrameInputStream(std::make_unique<avro::MemoryInputStream>(
        reinterpret_cast<const uint8_t *>(ended.constData()), size_t(ended.size())));
    EXPECT_EQ(trKeyOf([&] { in->skip(kFramePayload + 1); }), "file_corrupt");
}

TEST(FrameStreamsTest, BackupGivesSpaceBackWithoutEndingTheFrame)
{
    auto memory = std::make_unique<avro::MemoryOutputStream>();
    avro::MemoryOutputStream *out = memory.get();
    auto frames = HolmvarenAvro::makeFrameOutputStream(std::move(memory));
    uint8_t *data;
    size_t len;
    ASSERT_TRUE(frames->next(&data, &len));
    EXPECT_EQ(len, kFramePayload);
    frames->backup(len - 3);
    frames->flush(); // never ends a frame
    ASSERT_TRUE(frames->next(&data, &len));
    EXPECT_EQ(len, kFramePayload - 3);
    EXPECT_EQ(out->byteCount(), 0u);
    frames->backup(len);
    EXPECT_EQ(frames->byteCount(), 3u);
}

TEST(FrameStreamsTest, DestructionWithoutCommitCancels)
{
    int commits = 0, cancels = 0;
    {
        auto frames = HolmvarenAvro::makeFrameOutputStream(std::make_unique<RecordingOutput>(1 << 20, &commits, &cancels));
        uint8_t *data;
        size_t len;
        frames->next(&data, &len);
    }
    EXPECT_EQ(commits, 0);
    EXPECT_EQ(cancels, 1);

    auto frames = HolmvarenAvro::makeFrameOutputStream(std::make_unique<RecordingOutput>(1 << 20, &commits, &cancels));
    auto &commitable = dynamic_cast<HolmvarenAvro::CommitableOutput &>(*frames);
    commitable.commit();
    commitable.commit();
    commitable.cancel();
    EXPECT_EQ(commits, 1);
    EXPECT_EQ(cancels, 1);
}

TEST(FrameStreamsTest, BytesThatCannotBePlacedFailTheWrite)
{
    int commits = 0, cancels = 0;
    auto frames = HolmvarenAvro::makeFrameOutputStream(std::make_unique<RecordingOutput>(10000, &commits, &cancels));
    uint8_t *data;
    size_t len;
    frames->next(&data, &len); // frame 1 fits
    // Frames are written in batches: the failure shows once the batch holding frame 2 is written.
    EXPECT_EQ(trKeyOf([&] {
                  for (int i = 0; i < 1000; ++i)
                      frames->next(&data, &len);
              }),
              "file_write_failed");
    auto &commitable = dynamic_cast<HolmvarenAvro::CommitableOutput &>(*frames);
    EXPECT_EQ(trKeyOf([&] { commitable.commit(); }), "file_write_failed");
    EXPECT_EQ(commits, 0);
    EXPECT_EQ(cancels, 1);
    commitable.commit(); // a failed commit is final
    EXPECT_EQ(commits, 0);
}

} // namespace
