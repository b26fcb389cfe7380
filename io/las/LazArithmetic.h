#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The adaptive binary arithmetic coder of LAZ point data: 32-bit interval,
// byte-wise renormalisation, adaptive bit and multi-symbol models whose
// probabilities are rescaled on a growing update cycle.
namespace las::laz {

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

} // namespace las::laz
