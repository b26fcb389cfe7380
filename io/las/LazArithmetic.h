#pragma once

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <vector>

// The adaptive binary arithmetic coder of LAZ point data: 32-bit interval,
// byte-wise renormalisation, adaptive bit and multi-symbol models whose
// probabilities are rescaled on a growing update cycle.
namespace las::laz {

namespace coder {
constexpr std::uint32_t MinLength = 0x01000000u;
constexpr std::uint32_t MaxLength = 0xFFFFFFFFu;
// Bit probabilities in 13 bits, symbol distributions in 15 bits.
constexpr std::uint32_t BitLengthShift = 13;
constexpr std::uint32_t BitMaxCount = 1u << BitLengthShift;
constexpr std::uint32_t SymbolLengthShift = 15;
constexpr std::uint32_t SymbolMaxCount = 1u << SymbolLengthShift;
} // namespace coder

// An adaptive model of one bit.
class BitModel
{
public:
    BitModel() { reset(); }
    void reset();

private:
    friend class Decoder;
    friend class Encoder;
    void update();

    std::uint32_t mBit0Count = 1;
    std::uint32_t mBitCount = 2;
    std::uint32_t mBit0Prob = 0;
    std::uint32_t mUpdateCycle = 4;
    std::uint32_t mBitsUntilUpdate = 4;
};

// An adaptive model of symbols 0 to symbols - 1 (2 to 2048). A decoding model
// with more than 16 symbols keeps a table that starts the symbol search.
class SymbolModel
{
public:
    SymbolModel(std::uint32_t symbols, bool decoding);
    void reset();

private:
    friend class Decoder;
    friend class Encoder;
    void update();

    std::uint32_t mSymbols;
    std::uint32_t mLastSymbol;
    bool mDecoding;
    std::vector<std::uint32_t> mDistribution;
    std::vector<std::uint32_t> mCount;
    std::vector<std::uint32_t> mTable;
    std::uint32_t mTableShift = 0;
    std::uint32_t mTotalCount = 0;
    std::uint32_t mUpdateCycle = 0;
    std::uint32_t mSymbolsUntilUpdate = 0;
};

// Decodes from [begin, end). Bytes past the end read as zero, so damaged
// data decodes to wrong values but never reads outside the range.
class Decoder
{
public:
    Decoder() = default;
    Decoder(const std::uint8_t *begin, const std::uint8_t *end) { start(begin, end); }
    // Starts on new bytes: reads the first four into the interval.
    void start(const std::uint8_t *begin, const std::uint8_t *end);

    std::uint32_t decodeBit(BitModel &model);
    std::uint32_t decodeSymbol(SymbolModel &model);
    // Bits 1 to 32 written raw.
    std::uint32_t readBits(std::uint32_t bits);
    std::uint32_t readInt();

private:
    std::uint8_t nextByte() { return mPos < mEnd ? *mPos++ : 0; }
    std::uint32_t readShort();
    void renormalise();

    const std::uint8_t *mPos = nullptr;
    const std::uint8_t *mEnd = nullptr;
    std::uint32_t mValue = 0;
    std::uint32_t mLength = 0;
};

// Encodes into a growing byte vector.
class Encoder
{
public:
    Encoder() { reset(); }
    // Starts a new stream with no bytes.
    void reset();

    void encodeBit(BitModel &model, std::uint32_t bit);
    void encodeSymbol(SymbolModel &model, std::uint32_t symbol);
    void writeBits(std::uint32_t bits, std::uint32_t value);
    void writeInt(std::uint32_t value);

    // Flushes the interval; the bytes are then complete.
    void finish();
    const std::vector<std::uint8_t> &bytes() const { return mBytes; }

private:
    void writeShort(std::uint32_t value);
    void carry();
    void renormalise();

    std::vector<std::uint8_t> mBytes;
    std::uint32_t mBase = 0;
    std::uint32_t mLength = 0;
};

// The decoder's inner steps, inline: they are most of the decoding time.

inline void Decoder::renormalise()
{
    do {
        mValue = (mValue << 8) | nextByte();
    } while ((mLength <<= 8) < coder::MinLength);
}

inline std::uint32_t Decoder::decodeBit(BitModel &m)
{
    const std::uint32_t x = m.mBit0Prob * (mLength >> coder::BitLengthShift);
    const std::uint32_t bit = mValue >= x;
    if (bit == 0) {
        mLength = x;
        ++m.mBit0Count;
    } else {
        mValue -= x;
        mLength -= x;
    }
    if (mLength < coder::MinLength)
        renormalise();
    if (--m.mBitsUntilUpdate == 0)
        m.update();
    return bit;
}

inline std::uint32_t Decoder::decodeSymbol(SymbolModel &m)
{
    std::uint32_t symbol;
    std::uint32_t x;
    std::uint32_t y = mLength;
    if (!m.mTable.empty()) {
        mLength >>= coder::SymbolLengthShift;
        const std::uint32_t dv = mValue / mLength;
        // A damaged stream can put the value past the interval: clamp the slot.
        const std::uint32_t t =
            std::min<std::uint32_t>(dv >> m.mTableShift, static_cast<std::uint32_t>(m.mTable.size()) - 2);
        symbol = m.mTable[t];
        std::uint32_t n = m.mTable[t + 1] + 1;
        while (n > symbol + 1) {
            const std::uint32_t k = (symbol + n) >> 1;
            if (m.mDistribution[k] > dv)
                n = k;
            else
                symbol = k;
        }
        x = m.mDistribution[symbol] * mLength;
        if (symbol != m.mLastSymbol)
            y = m.mDistribution[symbol + 1] * mLength;
    } else {
        x = symbol = 0;
        mLength >>= coder::SymbolLengthShift;
        std::uint32_t n = m.mSymbols;
        std::uint32_t k = n >> 1;
        do {
            const std::uint32_t z = mLength * m.mDistribution[k];
            if (z > mValue) {
                n = k;
                y = z;
            } else {
                symbol = k;
                x = z;
            }
        } while ((k = (symbol + n) >> 1) != symbol);
    }
    mValue -= x;
    mLength = y - x;
    if (mLength < coder::MinLength)
        renormalise();
    ++m.mCount[symbol];
    if (--m.mSymbolsUntilUpdate == 0)
        m.update();
    return symbol;
}

} // namespace las::laz
