#pragma once

#include "io/las/LazArithmetic.h"

#include <cstdint>
#include <vector>

namespace las::laz {

// Codes an integer as its difference from a prediction: first the number k
// of bits the difference needs (one model per context), then the difference
// within [-(2^k - 1), 2^k], its high bits through a model per k and any bits
// beyond `bitsHigh` raw. Differences wrap in the range of `bits` bits.
class IntegerCoder
{
public:
    IntegerCoder(std::uint32_t bits, std::uint32_t contexts, bool decoding, std::uint32_t bitsHigh = 8);
    // Resets every model to its initial state.
    void reset();

    std::int32_t decode(Decoder &decoder, std::int32_t predicted, std::uint32_t context = 0);
    void encode(Encoder &encoder, std::int32_t predicted, std::int32_t real, std::uint32_t context = 0);
    // The k of the last coded difference.
    std::uint32_t k() const { return mK; }

private:
    std::uint32_t mBits;
    std::uint32_t mBitsHigh;
    std::uint32_t mRange;
    std::int32_t mMin;
    std::int32_t mMax;
    std::uint32_t mK = 0;
    std::vector<SymbolModel> mKModels;
    BitModel mZeroOrOne;
    std::vector<SymbolModel> mCorrectors;
};

} // namespace las::laz
