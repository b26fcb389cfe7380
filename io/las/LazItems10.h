#pragma once

#include "io/las/LazArithmetic.h"
#include "io/las/LazIntegerCoder.h"
#include "io/las/LazVlr.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// Item codecs of point-wise LAZ chunks, item version 2: each codes one item
// of a record against the same item of the record before. `start` takes the
// chunk's first record (stored raw); `read` and `write` code the next.
namespace las::laz {

// The median of the last five values, kept with one insertion step.
class Median5
{
public:
    void reset();
    void add(std::int32_t v);
    std::int32_t get() const { return mValues[2]; }

private:
    std::int32_t mValues[5] = {};
    bool mHigh = true;
};

// A row of models, one per context value (a previous byte, say), each made
// on first use.
class LazyModels
{
public:
    LazyModels(std::size_t count, std::uint32_t symbols, bool decoding)
        : mSymbols(symbols), mDecoding(decoding), mModels(count)
    {
    }
    void reset();
    SymbolModel &operator[](std::size_t context);

private:
    std::uint32_t mSymbols;
    bool mDecoding;
    std::vector<std::unique_ptr<SymbolModel>> mModels;
};

// The 20 bytes of point formats 0-5: coordinates, intensity, returns, flags,
// class, scan angle, user data, point source.
class Point10Codec
{
public:
    explicit Point10Codec(bool decoding);
    void start(const std::uint8_t *item);
    void read(Decoder &d, std::uint8_t *item);
    void write(Encoder &e, const std::uint8_t *item);

private:
    std::uint8_t mLast[20];
    std::uint16_t mLastIntensity[16];
    Median5 mXDiff[16];
    Median5 mYDiff[16];
    std::int32_t mLastHeight[8];
    SymbolModel mChanged;
    SymbolModel mScanAngle[2];
    LazyModels mBitByte;
    LazyModels mClassification;
    LazyModels mUserData;
    IntegerCoder mIntensity;
    IntegerCoder mPointSource;
    IntegerCoder mDx;
    IntegerCoder mDy;
    IntegerCoder mZ;
};

// Up to four interleaved GPS-time sequences, each predicted from its last
// difference.
class GpsTimeCodec
{
public:
    // Point14 streams have no "unchanged" code: 5 codes after a zero
    // difference instead of 6, and the full-time code one lower.
    GpsTimeCodec(bool decoding, bool layered);
    void start(std::int64_t bits);
    // The next time as the bits of its double.
    std::int64_t read(Decoder &d);
    void write(Encoder &e, std::int64_t bits);

private:
    bool mLayered;
    std::int32_t mCodeFull;
    std::uint32_t mLast = 0;
    std::uint32_t mNext = 0;
    std::int64_t mTime[4] = {};
    std::int32_t mDiff[4] = {};
    std::int32_t mExtreme[4] = {};
    SymbolModel mMulti;
    SymbolModel mZeroDiff;
    IntegerCoder mCoder;

    void countExtreme(std::int32_t diff);
    void advance(std::int32_t diff);
    void startSequence(std::int64_t bits);
};

// Red, green and blue as 16-bit values, each byte predicted apart.
class RgbCodec
{
public:
    explicit RgbCodec(bool decoding);
    void start(const std::uint8_t *item);
    void read(Decoder &d, std::uint8_t *item);
    void write(Encoder &e, const std::uint8_t *item);

private:
    std::uint16_t mLast[3] = {};
    SymbolModel mUsed;
    SymbolModel mDiff[6];
};

// Extra bytes, each coded as the difference from its last value.
class BytesCodec
{
public:
    BytesCodec(std::size_t count, bool decoding);
    void start(const std::uint8_t *item);
    void read(Decoder &d, std::uint8_t *item);
    void write(Encoder &e, const std::uint8_t *item);

private:
    std::vector<std::uint8_t> mLast;
    std::vector<SymbolModel> mModels;
};

// The items of a point-wise record in the order the LAZ record lists them:
// the point, then GPS time, colour and extra bytes where present.
class PointwiseCodecs
{
public:
    PointwiseCodecs(const std::vector<Item> &items, bool decoding);
    void start(const std::uint8_t *record);
    void read(Decoder &d, std::uint8_t *record);
    void write(Encoder &e, const std::uint8_t *record);

private:
    Point10Codec mPoint;
    std::optional<GpsTimeCodec> mGps;
    std::optional<RgbCodec> mRgb;
    std::optional<BytesCodec> mBytes;
    std::size_t mGpsOffset = 0;
    std::size_t mRgbOffset = 0;
    std::size_t mBytesOffset = 0;
};

// Decodes colour c (three 16-bit values) from the last one: which bytes
// changed (usedModel), then each changed byte through diffModels[0-5].
void decodeRgb(Decoder &d, SymbolModel &usedModel, SymbolModel *diffModels, const std::uint16_t *last,
               std::uint16_t *c);

// Integer steps that wrap as the coder's 32-bit arithmetic does.
std::int32_t wrapAdd(std::int32_t a, std::int32_t b);
std::int32_t wrapSub(std::int32_t a, std::int32_t b);
std::uint8_t foldByte(std::int32_t n);
std::int32_t clampByte(std::int32_t n);

} // namespace las::laz
