#include "io/las/LazIntegerCoder.h"

namespace las::laz {

IntegerCoder::IntegerCoder(std::uint32_t bits, std::uint32_t contexts, bool decoding, std::uint32_t bitsHigh)
    : mBitsHigh(bitsHigh)
{
    if (bits > 0 && bits < 32) {
        mBits = bits;
        mRange = 1u << bits;
        mMin = -static_cast<std::int32_t>(mRange / 2);
        mMax = static_cast<std::int32_t>(static_cast<std::uint32_t>(mMin) + mRange - 1);
    } else {
        mBits = 32;
        mRange = 0;
        mMin = INT32_MIN;
        mMax = INT32_MAX;
    }
    mKModels.reserve(contexts);
    for (std::uint32_t i = 0; i < contexts; ++i)
        mKModels.emplace_back(mBits + 1, decoding);
    // Index 0 stays unused: k = 0 goes through the bit model.
    mCorrectors.reserve(mBits + 1);
    mCorrectors.emplace_back(2, decoding);
    for (std::uint32_t i = 1; i <= mBits; ++i)
        mCorrectors.emplace_back(i <= mBitsHigh ? 1u << i : 1u << mBitsHigh, decoding);
}

void IntegerCoder::reset()
{
    for (SymbolModel &m : mKModels)
        m.reset();
    mZeroOrOne.reset();
    for (SymbolModel &m : mCorrectors)
        m.reset();
}

std::int32_t IntegerCoder::decode(Decoder &decoder, std::int32_t predicted, std::uint32_t context)
{
    mK = decoder.decodeSymbol(mKModels[context]);
    std::int32_t c;
    if (mK == 0) {
        c = static_cast<std::int32_t>(decoder.decodeBit(mZeroOrOne));
    } else if (mK < 32) {
        std::uint32_t u;
        if (mK <= mBitsHigh) {
            u = decoder.decodeSymbol(mCorrectors[mK]);
        } else {
            const std::uint32_t low = mK - mBitsHigh;
            u = decoder.decodeSymbol(mCorrectors[mK]);
            u = (u << low) | decoder.readBits(low);
        }
        // The lower half of [0, 2^k) holds the negative differences.
        if (u >= (1u << (mK - 1)))
            c = static_cast<std::int32_t>(u + 1);
        else
            c = static_cast<std::int32_t>(u - ((1u << mK) - 1));
    } else {
        c = mMin;
    }
    std::uint32_t real = static_cast<std::uint32_t>(predicted) + static_cast<std::uint32_t>(c);
    if (mRange != 0) {
        if (static_cast<std::int32_t>(real) < 0)
            real += mRange;
        else if (real >= mRange)
            real -= mRange;
    }
    return static_cast<std::int32_t>(real);
}

void IntegerCoder::encode(Encoder &encoder, std::int32_t predicted, std::int32_t real, std::uint32_t context)
{
    std::int32_t c = static_cast<std::int32_t>(static_cast<std::uint32_t>(real) - static_cast<std::uint32_t>(predicted));
    if (c < mMin)
        c = static_cast<std::int32_t>(static_cast<std::uint32_t>(c) + mRange);
    else if (c > mMax)
        c = static_cast<std::int32_t>(static_cast<std::uint32_t>(c) - mRange);
    // The smallest k with c in [-(2^k - 1), 2^k].
    std::uint32_t magnitude = c <= 0 ? 0u - static_cast<std::uint32_t>(c) : static_cast<std::uint32_t>(c) - 1;
    mK = 0;
    while (magnitude) {
        magnitude >>= 1;
        ++mK;
    }
    encoder.encodeSymbol(mKModels[context], mK);
    if (mK == 0) {
        encoder.encodeBit(mZeroOrOne, static_cast<std::uint32_t>(c));
    } else if (mK < 32) {
        std::uint32_t u = c < 0 ? static_cast<std::uint32_t>(c) + ((1u << mK) - 1) : static_cast<std::uint32_t>(c) - 1;
        if (mK <= mBitsHigh) {
            encoder.encodeSymbol(mCorrectors[mK], u);
        } else {
            const std::uint32_t low = mK - mBitsHigh;
            encoder.encodeSymbol(mCorrectors[mK], u >> low);
            encoder.writeBits(low, u & ((1u << low) - 1));
        }
    }
}

} // namespace las::laz
