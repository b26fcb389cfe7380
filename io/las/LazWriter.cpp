#include "io/las/LazWriter.h"

#include "io/las/LazArithmetic.h"
#include "io/las/LazIntegerCoder.h"
#include "io/las/LazItems10.h"

namespace las::laz {

PointEncoder::PointEncoder(const Info &info, int recordLength)
    : mInfo(info), mRecordLength(static_cast<std::size_t>(recordLength)),
      mCodecs(std::make_unique<PointwiseCodecs>(info.items, false)), mEncoder(std::make_unique<Encoder>())
{
}

PointEncoder::~PointEncoder() = default;

void PointEncoder::add(const char *record)
{
    const auto *r = reinterpret_cast<const std::uint8_t *>(record);
    if (mInChunk == 0) {
        mPending.insert(mPending.end(), r, r + mRecordLength);
        mCodecs->start(r);
        mEncoder->reset();
    } else {
        mCodecs->write(*mEncoder, r);
    }
    if (++mInChunk == mInfo.chunkSize)
        endChunk();
}

void PointEncoder::endChunk()
{
    mEncoder->finish();
    const std::vector<std::uint8_t> &coded = mEncoder->bytes();
    mPending.insert(mPending.end(), coded.begin(), coded.end());
    mChunkBytes.push_back(static_cast<std::uint32_t>(mRecordLength + coded.size()));
    mWritten += mChunkBytes.back();
    mInChunk = 0;
}

void PointEncoder::finish()
{
    if (mInChunk > 0)
        endChunk();
    mTableOffset = mWritten;
    const auto count = static_cast<std::uint32_t>(mChunkBytes.size());
    const std::uint8_t head[8] = {0, 0, 0, 0, std::uint8_t(count), std::uint8_t(count >> 8), std::uint8_t(count >> 16),
                                  std::uint8_t(count >> 24)};
    mPending.insert(mPending.end(), head, head + 8);
    Encoder encoder;
    IntegerCoder coder(32, 2, false);
    std::uint32_t last = 0;
    for (std::uint32_t bytes : mChunkBytes) {
        coder.encode(encoder, static_cast<std::int32_t>(last), static_cast<std::int32_t>(bytes), 1);
        last = bytes;
    }
    encoder.finish();
    mPending.insert(mPending.end(), encoder.bytes().begin(), encoder.bytes().end());
}

} // namespace las::laz
