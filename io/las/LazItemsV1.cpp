#include "io/las/LazItemsV1.h"

#include "io/las/LasBytes.h"

#include <cstring>

namespace las::laz {

namespace {

using bytes::get;
using bytes::put;

std::int32_t median3(const std::int32_t *v)
{
    if (v[0] < v[1])
        return v[1] < v[2] ? v[1] : (v[0] < v[2] ? v[2] : v[0]);
    return v[0] < v[2] ? v[0] : (v[1] < v[2] ? v[2] : v[1]);
}

constexpr std::uint32_t MultiMax = 512;

} // namespace

PointwiseV1Decoders::PointwiseV1Decoders(const std::vector<Item> &items)
{
    std::size_t offset = 0;
    for (const Item &item : items) {
        if (item.type == ItemType::GpsTime11) {
            mHasGps = true;
            mGpsOffset = offset;
        } else if (item.type == ItemType::Rgb12) {
            mHasRgb = true;
            mRgbOffset = offset;
        } else if (item.type == ItemType::Byte) {
            mBytesOffset = offset;
            mLastBytes.resize(item.size);
            mBytesCoder.emplace(8, item.size, true);
        }
        offset += item.size;
    }
}

void PointwiseV1Decoders::start(const std::uint8_t *record)
{
    std::memcpy(mLast, record, 20);
    std::memset(mLastDx, 0, sizeof mLastDx);
    std::memset(mLastDy, 0, sizeof mLastDy);
    mLastIncrement = 0;
    mChanged.reset();
    mBitByte.reset();
    mClassification.reset();
    mUserData.reset();
    for (IntegerCoder *c : {&mDx, &mDy, &mZ, &mIntensity, &mScanAngle, &mPointSource, &mTimeCoder, &mRgbCoder})
        c->reset();
    mTime = get<std::int64_t>(reinterpret_cast<const char *>(record + mGpsOffset));
    mTimeDiff = 0;
    mExtreme = 0;
    mMulti.reset();
    mZeroDiff.reset();
    std::memcpy(mLastRgb, record + mRgbOffset, mHasRgb ? 6 : 0);
    mRgbUsed.reset();
    if (mBytesCoder) {
        std::memcpy(mLastBytes.data(), record + mBytesOffset, mLastBytes.size());
        mBytesCoder->reset();
    }
}

void PointwiseV1Decoders::read(Decoder &d, std::uint8_t *record)
{
    readPoint(d, record);
    if (mHasGps)
        readGpsTime(d, record + mGpsOffset);
    if (mHasRgb)
        readRgb(d, record + mRgbOffset);
    if (mBytesCoder) {
        for (std::size_t i = 0; i < mLastBytes.size(); ++i) {
            mLastBytes[i] = static_cast<std::uint8_t>(mBytesCoder->decode(d, mLastBytes[i], static_cast<std::uint32_t>(i)));
            record[mBytesOffset + i] = mLastBytes[i];
        }
    }
}

void PointwiseV1Decoders::readPoint(Decoder &d, std::uint8_t *item)
{
    char *raw = reinterpret_cast<char *>(mLast);
    const std::int32_t dx = mDx.decode(d, median3(mLastDx));
    put<std::int32_t>(raw, wrapAdd(get<std::int32_t>(raw), dx));
    std::uint32_t k = mDx.k();
    const std::int32_t dy = mDy.decode(d, median3(mLastDy), k < 19 ? k : 19);
    put<std::int32_t>(raw + 4, wrapAdd(get<std::int32_t>(raw + 4), dy));
    k = (k + mDy.k()) / 2;
    put<std::int32_t>(raw + 8, mZ.decode(d, get<std::int32_t>(raw + 8), k < 19 ? k : 19));

    const std::uint32_t changed = d.decodeSymbol(mChanged);
    if (changed & 32)
        put<std::uint16_t>(raw + 12, static_cast<std::uint16_t>(mIntensity.decode(d, get<std::uint16_t>(raw + 12))));
    if (changed & 16)
        mLast[14] = static_cast<std::uint8_t>(d.decodeSymbol(mBitByte[mLast[14]]));
    if (changed & 8)
        mLast[15] = static_cast<std::uint8_t>(d.decodeSymbol(mClassification[mLast[15]]));
    if (changed & 4)
        mLast[16] = static_cast<std::uint8_t>(mScanAngle.decode(d, mLast[16], k < 3));
    if (changed & 2)
        mLast[17] = static_cast<std::uint8_t>(d.decodeSymbol(mUserData[mLast[17]]));
    if (changed & 1)
        put<std::uint16_t>(raw + 18, static_cast<std::uint16_t>(mPointSource.decode(d, get<std::uint16_t>(raw + 18))));

    mLastDx[mLastIncrement] = dx;
    mLastDy[mLastIncrement] = dy;
    mLastIncrement = (mLastIncrement + 1) % 3;
    std::memcpy(item, mLast, 20);
}

void PointwiseV1Decoders::readGpsTime(Decoder &d, std::uint8_t *item)
{
    const auto advance = [&](std::int32_t diff) {
        mTime = static_cast<std::int64_t>(static_cast<std::uint64_t>(mTime) + static_cast<std::uint64_t>(std::int64_t(diff)));
    };
    const auto readFull = [&]() {
        const std::uint64_t low = d.readInt();
        mTime = static_cast<std::int64_t>((std::uint64_t(d.readInt()) << 32) | low);
    };
    const auto times = [](std::uint32_t m, std::int32_t v) {
        return static_cast<std::int32_t>(m * static_cast<std::uint32_t>(v));
    };
    if (mTimeDiff == 0) {
        const std::uint32_t code = d.decodeSymbol(mZeroDiff);
        if (code == 1) {
            mTimeDiff = mTimeCoder.decode(d, 0, 0);
            advance(mTimeDiff);
        } else if (code == 2) {
            readFull();
        }
    } else {
        const std::uint32_t multi = d.decodeSymbol(mMulti);
        if (multi < MultiMax - 2) {
            std::int32_t diff;
            if (multi == 1) {
                diff = mTimeCoder.decode(d, mTimeDiff, 1);
                mTimeDiff = diff;
                mExtreme = 0;
            } else if (multi == 0) {
                diff = mTimeCoder.decode(d, mTimeDiff / 4, 2);
                if (++mExtreme > 3) {
                    mTimeDiff = diff;
                    mExtreme = 0;
                }
            } else {
                diff = mTimeCoder.decode(d, times(multi, mTimeDiff), multi < 10 ? 3 : multi < 50 ? 4 : 5);
                if (multi == MultiMax - 3 && ++mExtreme > 3) {
                    mTimeDiff = diff;
                    mExtreme = 0;
                }
            }
            advance(diff);
        } else if (multi < MultiMax - 1) {
            readFull();
        }
    }
    put<std::int64_t>(reinterpret_cast<char *>(item), mTime);
}

void PointwiseV1Decoders::readRgb(Decoder &d, std::uint8_t *item)
{
    const std::uint32_t used = d.decodeSymbol(mRgbUsed);
    std::uint16_t c[3];
    for (int i = 0; i < 3; ++i) {
        const std::uint32_t lowBit = 1u << (2 * i);
        const std::uint32_t highBit = 1u << (2 * i + 1);
        const std::int32_t low = (used & lowBit) ? mRgbCoder.decode(d, mLastRgb[i] & 0xFF, 2 * i) : (mLastRgb[i] & 0xFF);
        const std::int32_t high = (used & highBit) ? mRgbCoder.decode(d, mLastRgb[i] >> 8, 2 * i + 1) : (mLastRgb[i] >> 8);
        c[i] = static_cast<std::uint16_t>((low & 0xFF) | ((high & 0xFF) << 8));
    }
    std::memcpy(mLastRgb, c, 6);
    std::memcpy(item, c, 6);
}

} // namespace las::laz
