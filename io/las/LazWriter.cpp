#include "io/las/LazWriter.h"

#include "io/las/LasBytes.h"
#include "io/las/LazArithmetic.h"
#include "io/las/LazIntegerCoder.h"
#include "io/las/LazItems10.h"

#include <optional>

namespace las::laz {

using bytes::get;

struct PointEncoder::Codecs
{
    Point10Codec point{false};
    std::optional<GpsTimeCodec> gps;
    std::optional<RgbCodec> rgb;
    std::optional<BytesCodec> bytes;
    std::size_t gpsOffset = 0;
    std::size_t rgbOffset = 0;
    std::size_t bytesOffset = 0;

    void start(const std::uint8_t *r)
    {
        point.start(r);
        if (gps)
            gps->start(get<std::int64_t>(reinterpret_cast<const char *>(r + gpsOffset)));
        if (rgb)
            rgb->start(r + rgbOffset);
        if (bytes)
            bytes->start(r + bytesOffset);
    }
    void write(Encoder &e, const std::uint8_t *r)
    {
        point.write(e, r);
        if (gps)
            gps->write(e, get<std::int64_t>(reinterpret_cast<const char *>(r + gpsOffset)));
        if (rgb)
            rgb->write(e, r + rgbOffset);
        if (bytes)
            bytes->write(e, r + bytesOffset);
    }
};

PointEncoder::PointEncoder(const Info &info, int recordLength)
    : mInfo(info), mRecordLength(static_cast<std::size_t>(recordLength)), mCodecs(std::make_unique<Codecs>()),
      mEncoder(std::make_unique<Encoder>())
{
    std::size_t offset = 0;
    for (const Item &item : info.items) {
        if (item.type == ItemType::GpsTime11) {
            mCodecs->gps.emplace(false, false);
            mCodecs->gpsOffset = offset;
        } else if (item.type == ItemType::Rgb12) {
            mCodecs->rgb.emplace(false);
            mCodecs->rgbOffset = offset;
        } else if (item.type == ItemType::Byte) {
            mCodecs->bytes.emplace(item.size, false);
            mCodecs->bytesOffset = offset;
        }
        offset += item.size;
    }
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
