#include "io/las/LazItems10.h"

#include "io/las/LasBytes.h"

#include <cstring>

namespace las::laz {

namespace {

using bytes::get;
using bytes::put;

// Context of the x/y differences by (number of returns, return number).
constexpr std::uint8_t ReturnMap[8][8] = {
    {15, 14, 13, 12, 11, 10, 9, 8},   {14, 0, 1, 3, 6, 10, 10, 9},   {13, 1, 2, 4, 7, 11, 11, 10},
    {12, 3, 4, 5, 8, 12, 12, 11},     {11, 6, 7, 8, 9, 13, 13, 12},  {10, 10, 11, 12, 13, 14, 14, 13},
    {9, 10, 11, 12, 13, 14, 15, 14},  {8, 9, 10, 11, 12, 13, 14, 15},
};

// Context of the height: how far the return is from the last one.
std::uint32_t returnLevel(std::uint32_t n, std::uint32_t r) { return n > r ? n - r : r - n; }

std::uint32_t evenBelow(std::uint32_t k, std::uint32_t cap) { return k < cap ? (k & ~1u) : cap; }

constexpr std::int32_t Multi = 500;
constexpr std::int32_t MultiMinus = -10;
constexpr std::int32_t MultiUnchanged = Multi - MultiMinus + 1;

std::int32_t wrapMul(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

} // namespace

std::int32_t wrapAdd(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
std::int32_t wrapSub(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

std::uint8_t foldByte(std::int32_t n) { return static_cast<std::uint8_t>(n); }
std::int32_t clampByte(std::int32_t n) { return n < 0 ? 0 : (n > 255 ? 255 : n); }

void Median5::reset()
{
    std::memset(mValues, 0, sizeof mValues);
    mHigh = true;
}

void Median5::add(std::int32_t v)
{
    std::int32_t *x = mValues;
    if (mHigh) {
        if (v < x[2]) {
            x[4] = x[3];
            x[3] = x[2];
            if (v < x[0]) {
                x[2] = x[1];
                x[1] = x[0];
                x[0] = v;
            } else if (v < x[1]) {
                x[2] = x[1];
                x[1] = v;
            } else {
                x[2] = v;
            }
        } else {
            if (v < x[3]) {
                x[4] = x[3];
                x[3] = v;
            } else {
                x[4] = v;
            }
            mHigh = false;
        }
    } else {
        if (x[2] < v) {
            x[0] = x[1];
            x[1] = x[2];
            if (x[4] < v) {
                x[2] = x[3];
                x[3] = x[4];
                x[4] = v;
            } else if (x[3] < v) {
                x[2] = x[3];
                x[3] = v;
            } else {
                x[2] = v;
            }
        } else {
            if (x[1] < v) {
                x[0] = x[1];
                x[1] = v;
            } else {
                x[0] = v;
            }
            mHigh = true;
        }
    }
}

void LazyModels::reset()
{
    for (auto &m : mModels)
        if (m)
            m->reset();
}

SymbolModel &LazyModels::operator[](std::size_t context)
{
    auto &m = mModels[context];
    if (!m)
        m = std::make_unique<SymbolModel>(mSymbols, mDecoding);
    return *m;
}

Point10Codec::Point10Codec(bool decoding)
    : mChanged(64, decoding), mScanAngle{{256, decoding}, {256, decoding}}, mBitByte(256, 256, decoding),
      mClassification(256, 256, decoding), mUserData(256, 256, decoding), mIntensity(16, 4, decoding), mPointSource(16, 1, decoding),
      mDx(32, 2, decoding), mDy(32, 22, decoding), mZ(32, 20, decoding)
{
}

void Point10Codec::start(const std::uint8_t *item)
{
    for (int i = 0; i < 16; ++i) {
        mXDiff[i].reset();
        mYDiff[i].reset();
        mLastIntensity[i] = 0;
    }
    std::memset(mLastHeight, 0, sizeof mLastHeight);
    mChanged.reset();
    mScanAngle[0].reset();
    mScanAngle[1].reset();
    mBitByte.reset();
    mClassification.reset();
    mUserData.reset();
    mIntensity.reset();
    mPointSource.reset();
    mDx.reset();
    mDy.reset();
    mZ.reset();
    std::memcpy(mLast, item, 20);
    // The intensity is predicted per return kind from 0, not from the raw first point.
    mLast[12] = mLast[13] = 0;
}

void Point10Codec::read(Decoder &d, std::uint8_t *item)
{
    std::uint8_t *last = mLast;
    const std::uint32_t changed = d.decodeSymbol(mChanged);
    std::uint32_t r;
    std::uint32_t n;
    std::uint32_t m;
    if (changed) {
        if (changed & 32)
            last[14] = static_cast<std::uint8_t>(d.decodeSymbol(mBitByte[last[14]]));
        r = last[14] & 7;
        n = (last[14] >> 3) & 7;
        m = ReturnMap[n][r];
        if (changed & 16) {
            const auto intensity = static_cast<std::uint16_t>(mIntensity.decode(d, mLastIntensity[m], m < 3 ? m : 3));
            mLastIntensity[m] = intensity;
            put<std::uint16_t>(reinterpret_cast<char *>(last + 12), intensity);
        } else {
            put<std::uint16_t>(reinterpret_cast<char *>(last + 12), mLastIntensity[m]);
        }
        if (changed & 8)
            last[15] = static_cast<std::uint8_t>(d.decodeSymbol(mClassification[last[15]]));
        if (changed & 4) {
            const std::uint32_t v = d.decodeSymbol(mScanAngle[(last[14] >> 6) & 1]);
            last[16] = foldByte(static_cast<std::int32_t>(v + last[16]));
        }
        if (changed & 2)
            last[17] = static_cast<std::uint8_t>(d.decodeSymbol(mUserData[last[17]]));
        if (changed & 1) {
            const auto source = get<std::uint16_t>(reinterpret_cast<const char *>(last + 18));
            put<std::uint16_t>(reinterpret_cast<char *>(last + 18),
                               static_cast<std::uint16_t>(mPointSource.decode(d, source)));
        }
    } else {
        r = last[14] & 7;
        n = (last[14] >> 3) & 7;
        m = ReturnMap[n][r];
    }
    const std::uint32_t l = returnLevel(n, r);
    char *raw = reinterpret_cast<char *>(last);

    const std::int32_t dx = mDx.decode(d, mXDiff[m].get(), n == 1);
    put<std::int32_t>(raw, wrapAdd(get<std::int32_t>(raw), dx));
    mXDiff[m].add(dx);

    const std::int32_t dy = mDy.decode(d, mYDiff[m].get(), (n == 1) + evenBelow(mDx.k(), 20));
    put<std::int32_t>(raw + 4, wrapAdd(get<std::int32_t>(raw + 4), dy));
    mYDiff[m].add(dy);

    const std::uint32_t kz = (mDx.k() + mDy.k()) / 2;
    const std::int32_t z = mZ.decode(d, mLastHeight[l], (n == 1) + evenBelow(kz, 18));
    put<std::int32_t>(raw + 8, z);
    mLastHeight[l] = z;

    std::memcpy(item, last, 20);
}

void Point10Codec::write(Encoder &e, const std::uint8_t *item)
{
    std::uint8_t *last = mLast;
    const std::uint32_t r = item[14] & 7;
    const std::uint32_t n = (item[14] >> 3) & 7;
    const std::uint32_t m = ReturnMap[n][r];
    const std::uint32_t l = returnLevel(n, r);
    const char *in = reinterpret_cast<const char *>(item);
    char *raw = reinterpret_cast<char *>(last);
    const auto intensity = get<std::uint16_t>(in + 12);
    const auto source = get<std::uint16_t>(in + 18);
    const auto lastSource = get<std::uint16_t>(raw + 18);
    const std::uint32_t changed = ((last[14] != item[14]) << 5) | ((mLastIntensity[m] != intensity) << 4) |
                                  ((last[15] != item[15]) << 3) | ((last[16] != item[16]) << 2) |
                                  ((last[17] != item[17]) << 1) | (lastSource != source);
    e.encodeSymbol(mChanged, changed);
    if (changed & 32)
        e.encodeSymbol(mBitByte[last[14]], item[14]);
    if (changed & 16) {
        mIntensity.encode(e, mLastIntensity[m], intensity, m < 3 ? m : 3);
        mLastIntensity[m] = intensity;
    }
    if (changed & 8)
        e.encodeSymbol(mClassification[last[15]], item[15]);
    if (changed & 4)
        e.encodeSymbol(mScanAngle[(item[14] >> 6) & 1], foldByte(item[16] - last[16]));
    if (changed & 2)
        e.encodeSymbol(mUserData[last[17]], item[17]);
    if (changed & 1)
        mPointSource.encode(e, lastSource, source);

    const std::int32_t dx = wrapSub(get<std::int32_t>(in), get<std::int32_t>(raw));
    mDx.encode(e, mXDiff[m].get(), dx, n == 1);
    mXDiff[m].add(dx);

    const std::int32_t dy = wrapSub(get<std::int32_t>(in + 4), get<std::int32_t>(raw + 4));
    mDy.encode(e, mYDiff[m].get(), dy, (n == 1) + evenBelow(mDx.k(), 20));
    mYDiff[m].add(dy);

    const std::uint32_t kz = (mDx.k() + mDy.k()) / 2;
    const auto z = get<std::int32_t>(in + 8);
    mZ.encode(e, mLastHeight[l], z, (n == 1) + evenBelow(kz, 18));
    mLastHeight[l] = z;

    std::memcpy(last, item, 20);
}

GpsTimeCodec::GpsTimeCodec(bool decoding, bool layered)
    : mLayered(layered), mCodeFull(layered ? Multi - MultiMinus + 1 : Multi - MultiMinus + 2),
      mMulti(layered ? Multi - MultiMinus + 5 : Multi - MultiMinus + 6, decoding), mZeroDiff(layered ? 5 : 6, decoding),
      mCoder(32, 9, decoding)
{
}

void GpsTimeCodec::start(std::int64_t bits)
{
    mLast = mNext = 0;
    std::memset(mDiff, 0, sizeof mDiff);
    std::memset(mExtreme, 0, sizeof mExtreme);
    std::memset(mTime, 0, sizeof mTime);
    mTime[0] = bits;
    mMulti.reset();
    mZeroDiff.reset();
    mCoder.reset();
}

void GpsTimeCodec::countExtreme(std::int32_t diff)
{
    if (++mExtreme[mLast] > 3) {
        mDiff[mLast] = diff;
        mExtreme[mLast] = 0;
    }
}

void GpsTimeCodec::advance(std::int32_t diff)
{
    // Damaged data must not overflow: the bits wrap.
    mTime[mLast] = static_cast<std::int64_t>(static_cast<std::uint64_t>(mTime[mLast]) + static_cast<std::uint64_t>(std::int64_t(diff)));
}

void GpsTimeCodec::startSequence(std::int64_t bits)
{
    mNext = (mNext + 1) & 3;
    mTime[mNext] = bits;
    mLast = mNext;
    mDiff[mLast] = 0;
    mExtreme[mLast] = 0;
}

std::int64_t GpsTimeCodec::read(Decoder &d)
{
    // A valid stream switches sequence at most once per time; a damaged one
    // must not loop.
    for (int step = 0; step < 4; ++step) {
        std::int32_t code;
        if (mDiff[mLast] == 0) {
            // Codes after a zero difference: 0 unchanged, 1 a 32-bit
            // difference, 2 a full time, 3-5 another sequence.
            code = static_cast<std::int32_t>(d.decodeSymbol(mZeroDiff)) + (mLayered ? 1 : 0);
            if (code == 1) {
                mDiff[mLast] = mCoder.decode(d, 0, 0);
                advance(mDiff[mLast]);
                mExtreme[mLast] = 0;
            } else if (code == 2) {
                const auto high = static_cast<std::uint32_t>(mCoder.decode(d, static_cast<std::int32_t>(mTime[mLast] >> 32), 8));
                startSequence(static_cast<std::int64_t>((std::uint64_t(high) << 32) | d.readInt()));
            } else if (code > 2) {
                mLast = (mLast + code - 2) & 3;
                continue;
            }
            return mTime[mLast];
        }
        code = static_cast<std::int32_t>(d.decodeSymbol(mMulti));
        if (code == 1) {
            advance(mCoder.decode(d, mDiff[mLast], 1));
            mExtreme[mLast] = 0;
        } else if (code < MultiUnchanged) {
            std::int32_t diff;
            if (code == 0) {
                diff = mCoder.decode(d, 0, 7);
                countExtreme(diff);
            } else if (code < Multi) {
                diff = mCoder.decode(d, wrapMul(code, mDiff[mLast]), code < 10 ? 2 : 3);
            } else if (code == Multi) {
                diff = mCoder.decode(d, wrapMul(Multi, mDiff[mLast]), 4);
                countExtreme(diff);
            } else {
                const std::int32_t multi = Multi - code;
                if (multi > MultiMinus) {
                    diff = mCoder.decode(d, wrapMul(multi, mDiff[mLast]), 5);
                } else {
                    diff = mCoder.decode(d, wrapMul(MultiMinus, mDiff[mLast]), 6);
                    countExtreme(diff);
                }
            }
            advance(diff);
        } else if (code == mCodeFull) {
            const auto high = static_cast<std::uint32_t>(mCoder.decode(d, static_cast<std::int32_t>(mTime[mLast] >> 32), 8));
            startSequence(static_cast<std::int64_t>((std::uint64_t(high) << 32) | d.readInt()));
        } else if (code > mCodeFull) {
            mLast = (mLast + static_cast<std::uint32_t>(code - mCodeFull)) & 3;
            continue;
        }
        return mTime[mLast];
    }
    return mTime[mLast];
}

void GpsTimeCodec::write(Encoder &e, std::int64_t bits)
{
    const auto fits = [](std::int64_t diff) { return diff == static_cast<std::int32_t>(diff); };
    // The first other sequence within 32 bits of the time, 0 if none.
    const auto otherSequence = [&]() -> std::uint32_t {
        for (std::uint32_t i = 1; i < 4; ++i)
            if (fits(static_cast<std::int64_t>(static_cast<std::uint64_t>(bits) - static_cast<std::uint64_t>(mTime[(mLast + i) & 3]))))
                return i;
        return 0;
    };
    const auto writeFull = [&]() {
        mCoder.encode(e, static_cast<std::int32_t>(mTime[mLast] >> 32), static_cast<std::int32_t>(bits >> 32), 8);
        e.writeInt(static_cast<std::uint32_t>(bits));
        startSequence(bits);
    };
    for (;;) {
        const std::int64_t diff64 =
            static_cast<std::int64_t>(static_cast<std::uint64_t>(bits) - static_cast<std::uint64_t>(mTime[mLast]));
        const auto diff = static_cast<std::int32_t>(diff64);
        const int zeroShift = mLayered ? 1 : 0;
        if (mDiff[mLast] == 0) {
            if (diff64 == 0 && !mLayered) {
                e.encodeSymbol(mZeroDiff, 0);
                return;
            }
            if (fits(diff64)) {
                e.encodeSymbol(mZeroDiff, 1 - zeroShift);
                mCoder.encode(e, 0, diff, 0);
                mDiff[mLast] = diff;
                mExtreme[mLast] = 0;
            } else if (const std::uint32_t i = otherSequence()) {
                e.encodeSymbol(mZeroDiff, i + 2 - zeroShift);
                mLast = (mLast + i) & 3;
                continue;
            } else {
                e.encodeSymbol(mZeroDiff, 2 - zeroShift);
                writeFull();
            }
            mTime[mLast] = bits;
            return;
        }
        if (diff64 == 0 && !mLayered) {
            e.encodeSymbol(mMulti, MultiUnchanged);
            return;
        }
        if (fits(diff64)) {
            const float ratio = static_cast<float>(diff) / static_cast<float>(mDiff[mLast]);
            const std::int32_t multi = ratio >= Multi ? Multi
                                       : ratio <= MultiMinus ? MultiMinus
                                       : static_cast<std::int32_t>(ratio >= 0 ? ratio + 0.5f : ratio - 0.5f);
            if (multi == 1) {
                e.encodeSymbol(mMulti, 1);
                mCoder.encode(e, mDiff[mLast], diff, 1);
                mExtreme[mLast] = 0;
            } else if (multi > 0 && multi < Multi) {
                e.encodeSymbol(mMulti, static_cast<std::uint32_t>(multi));
                mCoder.encode(e, wrapMul(multi, mDiff[mLast]), diff, multi < 10 ? 2 : 3);
            } else if (multi == Multi) {
                e.encodeSymbol(mMulti, Multi);
                mCoder.encode(e, wrapMul(Multi, mDiff[mLast]), diff, 4);
                countExtreme(diff);
            } else if (multi < 0 && multi > MultiMinus) {
                e.encodeSymbol(mMulti, static_cast<std::uint32_t>(Multi - multi));
                mCoder.encode(e, wrapMul(multi, mDiff[mLast]), diff, 5);
            } else if (multi < 0) {
                e.encodeSymbol(mMulti, static_cast<std::uint32_t>(Multi - MultiMinus));
                mCoder.encode(e, wrapMul(MultiMinus, mDiff[mLast]), diff, 6);
                countExtreme(diff);
            } else {
                e.encodeSymbol(mMulti, 0);
                mCoder.encode(e, 0, diff, 7);
                countExtreme(diff);
            }
        } else if (const std::uint32_t i = otherSequence()) {
            e.encodeSymbol(mMulti, static_cast<std::uint32_t>(mCodeFull) + i);
            mLast = (mLast + i) & 3;
            continue;
        } else {
            e.encodeSymbol(mMulti, static_cast<std::uint32_t>(mCodeFull));
            writeFull();
        }
        mTime[mLast] = bits;
        return;
    }
}

RgbCodec::RgbCodec(bool decoding)
    : mUsed(128, decoding),
      mDiff{{256, decoding}, {256, decoding}, {256, decoding}, {256, decoding}, {256, decoding}, {256, decoding}}
{
}

void RgbCodec::start(const std::uint8_t *item)
{
    std::memcpy(mLast, item, 6);
    mUsed.reset();
    for (SymbolModel &m : mDiff)
        m.reset();
}

void decodeRgb(Decoder &d, SymbolModel &usedModel, SymbolModel *diffModels, const std::uint16_t *last,
               std::uint16_t *c)
{
    const std::uint32_t used = d.decodeSymbol(usedModel);
    const auto low = [](std::uint16_t v) { return std::int32_t(v & 0xFF); };
    const auto high = [](std::uint16_t v) { return std::int32_t(v >> 8); };
    const auto next = [&](int model, std::int32_t predicted) {
        return foldByte(std::int32_t(d.decodeSymbol(diffModels[model])) + predicted);
    };
    c[0] = (used & 1) ? next(0, low(last[0])) : low(last[0]);
    c[0] |= (used & 2) ? std::uint16_t(next(1, high(last[0])) << 8) : (last[0] & 0xFF00);
    if (!(used & 64)) {
        c[1] = c[2] = c[0];
        return;
    }
    // Green and blue follow the change of red.
    std::int32_t diff = low(c[0]) - low(last[0]);
    c[1] = (used & 4) ? next(2, clampByte(diff + low(last[1]))) : low(last[1]);
    if (used & 16) {
        diff = (diff + low(c[1]) - low(last[1])) / 2;
        c[2] = next(4, clampByte(diff + low(last[2])));
    } else {
        c[2] = low(last[2]);
    }
    diff = high(c[0]) - high(last[0]);
    c[1] |= (used & 8) ? std::uint16_t(next(3, clampByte(diff + high(last[1]))) << 8) : (last[1] & 0xFF00);
    if (used & 32) {
        diff = (diff + high(c[1]) - high(last[1])) / 2;
        c[2] |= std::uint16_t(next(5, clampByte(diff + high(last[2]))) << 8);
    } else {
        c[2] |= last[2] & 0xFF00;
    }
}

void RgbCodec::read(Decoder &d, std::uint8_t *item)
{
    std::uint16_t c[3];
    decodeRgb(d, mUsed, mDiff, mLast, c);
    std::memcpy(mLast, c, 6);
    std::memcpy(item, c, 6);
}

void RgbCodec::write(Encoder &e, const std::uint8_t *item)
{
    std::uint16_t c[3];
    std::memcpy(c, item, 6);
    const std::uint16_t *last = mLast;
    const auto low = [](std::uint16_t v) { return std::int32_t(v & 0xFF); };
    const auto high = [](std::uint16_t v) { return std::int32_t(v >> 8); };
    std::uint32_t used = 0;
    for (int i = 0; i < 3; ++i) {
        used |= std::uint32_t(low(last[i]) != low(c[i])) << (2 * i);
        used |= std::uint32_t(high(last[i]) != high(c[i])) << (2 * i + 1);
    }
    used |= std::uint32_t(c[0] != c[1] || c[0] != c[2]) << 6;
    e.encodeSymbol(mUsed, used);
    std::int32_t diffLow = 0;
    std::int32_t diffHigh = 0;
    if (used & 1) {
        diffLow = low(c[0]) - low(last[0]);
        e.encodeSymbol(mDiff[0], foldByte(diffLow));
    }
    if (used & 2) {
        diffHigh = high(c[0]) - high(last[0]);
        e.encodeSymbol(mDiff[1], foldByte(diffHigh));
    }
    if (used & 64) {
        if (used & 4)
            e.encodeSymbol(mDiff[2], foldByte(low(c[1]) - clampByte(diffLow + low(last[1]))));
        if (used & 16) {
            diffLow = (diffLow + low(c[1]) - low(last[1])) / 2;
            e.encodeSymbol(mDiff[4], foldByte(low(c[2]) - clampByte(diffLow + low(last[2]))));
        }
        if (used & 8)
            e.encodeSymbol(mDiff[3], foldByte(high(c[1]) - clampByte(diffHigh + high(last[1]))));
        if (used & 32) {
            diffHigh = (diffHigh + high(c[1]) - high(last[1])) / 2;
            e.encodeSymbol(mDiff[5], foldByte(high(c[2]) - clampByte(diffHigh + high(last[2]))));
        }
    }
    std::memcpy(mLast, c, 6);
}

BytesCodec::BytesCodec(std::size_t count, bool decoding) : mLast(count)
{
    mModels.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        mModels.emplace_back(256, decoding);
}

void BytesCodec::start(const std::uint8_t *item)
{
    std::memcpy(mLast.data(), item, mLast.size());
    for (SymbolModel &m : mModels)
        m.reset();
}

void BytesCodec::read(Decoder &d, std::uint8_t *item)
{
    for (std::size_t i = 0; i < mLast.size(); ++i) {
        mLast[i] = foldByte(std::int32_t(mLast[i]) + std::int32_t(d.decodeSymbol(mModels[i])));
        item[i] = mLast[i];
    }
}

void BytesCodec::write(Encoder &e, const std::uint8_t *item)
{
    for (std::size_t i = 0; i < mLast.size(); ++i) {
        e.encodeSymbol(mModels[i], foldByte(std::int32_t(item[i]) - std::int32_t(mLast[i])));
        mLast[i] = item[i];
    }
}

PointwiseCodecs::PointwiseCodecs(const std::vector<Item> &items, bool decoding) : mPoint(decoding)
{
    std::size_t offset = 0;
    for (const Item &item : items) {
        if (item.type == ItemType::GpsTime11) {
            mGps.emplace(decoding, false);
            mGpsOffset = offset;
        } else if (item.type == ItemType::Rgb12) {
            mRgb.emplace(decoding);
            mRgbOffset = offset;
        } else if (item.type == ItemType::Byte) {
            mBytes.emplace(item.size, decoding);
            mBytesOffset = offset;
        }
        offset += item.size;
    }
}

void PointwiseCodecs::start(const std::uint8_t *record)
{
    mPoint.start(record);
    if (mGps)
        mGps->start(get<std::int64_t>(reinterpret_cast<const char *>(record + mGpsOffset)));
    if (mRgb)
        mRgb->start(record + mRgbOffset);
    if (mBytes)
        mBytes->start(record + mBytesOffset);
}

void PointwiseCodecs::read(Decoder &d, std::uint8_t *record)
{
    mPoint.read(d, record);
    if (mGps)
        put<std::int64_t>(reinterpret_cast<char *>(record + mGpsOffset), mGps->read(d));
    if (mRgb)
        mRgb->read(d, record + mRgbOffset);
    if (mBytes)
        mBytes->read(d, record + mBytesOffset);
}

void PointwiseCodecs::write(Encoder &e, const std::uint8_t *record)
{
    mPoint.write(e, record);
    if (mGps)
        mGps->write(e, get<std::int64_t>(reinterpret_cast<const char *>(record + mGpsOffset)));
    if (mRgb)
        mRgb->write(e, record + mRgbOffset);
    if (mBytes)
        mBytes->write(e, record + mBytesOffset);
}

} // namespace las::laz
