#pragma once

#include "io/las/LazArithmetic.h"
#include "io/las/LazIntegerCoder.h"
#include "io/las/LazItems10.h"
#include "io/las/LazVlr.h"

#include <cstdint>
#include <optional>
#include <vector>

// Decoders of the first LAZ item version (point-wise, point formats 0-5), as
// the earliest LAZ writers made them: differences from the median of the last
// three, integer-coded colours and bytes.
namespace las::laz {

class PointwiseV1Decoders
{
public:
    explicit PointwiseV1Decoders(const std::vector<Item> &items);
    void start(const std::uint8_t *record);
    void read(Decoder &d, std::uint8_t *record);

private:
    void readPoint(Decoder &d, std::uint8_t *item);
    void readGpsTime(Decoder &d, std::uint8_t *item);
    void readRgb(Decoder &d, std::uint8_t *item);

    // Point.
    std::uint8_t mLast[20] = {};
    std::int32_t mLastDx[3] = {};
    std::int32_t mLastDy[3] = {};
    int mLastIncrement = 0;
    SymbolModel mChanged{64, true};
    LazyModels mBitByte{256, 256, true};
    LazyModels mClassification{256, 256, true};
    LazyModels mUserData{256, 256, true};
    IntegerCoder mDx{32, 1, true};
    IntegerCoder mDy{32, 20, true};
    IntegerCoder mZ{32, 20, true};
    IntegerCoder mIntensity{16, 1, true};
    IntegerCoder mScanAngle{8, 2, true};
    IntegerCoder mPointSource{16, 1, true};
    // GPS time.
    bool mHasGps = false;
    std::size_t mGpsOffset = 0;
    std::int64_t mTime = 0;
    std::int32_t mTimeDiff = 0;
    std::int32_t mExtreme = 0;
    SymbolModel mMulti{512, true};
    SymbolModel mZeroDiff{3, true};
    IntegerCoder mTimeCoder{32, 6, true};
    // Colour.
    bool mHasRgb = false;
    std::size_t mRgbOffset = 0;
    std::uint16_t mLastRgb[3] = {};
    SymbolModel mRgbUsed{64, true};
    IntegerCoder mRgbCoder{8, 6, true};
    // Extra bytes.
    std::size_t mBytesOffset = 0;
    std::vector<std::uint8_t> mLastBytes;
    std::optional<IntegerCoder> mBytesCoder;
};

} // namespace las::laz
