#include "io/las/LazArithmetic.h"

#include <algorithm>

namespace las::laz {

using namespace coder;

void BitModel::reset()
{
    mBit0Count = 1;
    mBitCount = 2;
    mBit0Prob = 1u << (BitLengthShift - 1);
    mUpdateCycle = 4;
    mBitsUntilUpdate = 4;
}

void BitModel::update()
{
    mBitCount += mUpdateCycle;
    if (mBitCount > BitMaxCount) {
        mBitCount = (mBitCount + 1) >> 1;
        mBit0Count = (mBit0Count + 1) >> 1;
        if (mBit0Count == mBitCount)
            ++mBitCount;
    }
    const std::uint32_t scale = 0x80000000u / mBitCount;
    mBit0Prob = (mBit0Count * scale) >> (31 - BitLengthShift);
    mUpdateCycle = std::min<std::uint32_t>((5 * mUpdateCycle) >> 2, 64);
    mBitsUntilUpdate = mUpdateCycle;
}

SymbolModel::SymbolModel(std::uint32_t symbols, bool decoding)
    : mSymbols(symbols), mLastSymbol(symbols - 1), mDecoding(decoding), mDistribution(symbols), mCount(symbols)
{
    if (decoding && symbols > 16) {
        std::uint32_t tableBits = 3;
        while (symbols > (1u << (tableBits + 2)))
            ++tableBits;
        mTable.assign((1u << tableBits) + 2, 0);
        mTableShift = SymbolLengthShift - tableBits;
    }
    reset();
}

void SymbolModel::reset()
{
    mTotalCount = 0;
    mUpdateCycle = mSymbols;
    std::fill(mCount.begin(), mCount.end(), 1u);
    update();
    mSymbolsUntilUpdate = mUpdateCycle = (mSymbols + 6) >> 1;
}

void SymbolModel::update()
{
    mTotalCount += mUpdateCycle;
    if (mTotalCount > SymbolMaxCount) {
        mTotalCount = 0;
        for (std::uint32_t &count : mCount) {
            count = (count + 1) >> 1;
            mTotalCount += count;
        }
    }
    const std::uint32_t scale = 0x80000000u / mTotalCount;
    std::uint32_t sum = 0;
    if (mTable.empty()) {
        for (std::uint32_t k = 0; k < mSymbols; ++k) {
            mDistribution[k] = (scale * sum) >> (31 - SymbolLengthShift);
            sum += mCount[k];
        }
    } else {
        const std::uint32_t tableSize = static_cast<std::uint32_t>(mTable.size()) - 2;
        std::uint32_t s = 0;
        for (std::uint32_t k = 0; k < mSymbols; ++k) {
            mDistribution[k] = (scale * sum) >> (31 - SymbolLengthShift);
            sum += mCount[k];
            const std::uint32_t w = mDistribution[k] >> mTableShift;
            while (s < w)
                mTable[++s] = k - 1;
        }
        mTable[0] = 0;
        while (s <= tableSize)
            mTable[++s] = mSymbols - 1;
    }
    mUpdateCycle = std::min((5 * mUpdateCycle) >> 2, (mSymbols + 6) << 3);
    mSymbolsUntilUpdate = mUpdateCycle;
}

void Decoder::start(const std::uint8_t *begin, const std::uint8_t *end)
{
    mPos = begin;
    mEnd = end;
    mLength = MaxLength;
    mValue = std::uint32_t(nextByte()) << 24;
    mValue |= std::uint32_t(nextByte()) << 16;
    mValue |= std::uint32_t(nextByte()) << 8;
    mValue |= std::uint32_t(nextByte());
}

std::uint32_t Decoder::readShort()
{
    mLength >>= 16;
    const std::uint32_t value = mValue / mLength;
    mValue -= mLength * value;
    if (mLength < MinLength)
        renormalise();
    return value & 0xFFFFu;
}

std::uint32_t Decoder::readBits(std::uint32_t bits)
{
    if (bits > 19) {
        const std::uint32_t low = readShort();
        return (readBits(bits - 16) << 16) | low;
    }
    mLength >>= bits;
    const std::uint32_t value = mValue / mLength;
    mValue -= mLength * value;
    if (mLength < MinLength)
        renormalise();
    return value & ((1u << bits) - 1);
}

std::uint32_t Decoder::readInt()
{
    const std::uint32_t low = readShort();
    return (readShort() << 16) | low;
}

void Encoder::reset()
{
    mBytes.clear();
    mBase = 0;
    mLength = MaxLength;
}

void Encoder::carry()
{
    auto p = mBytes.end();
    while (p != mBytes.begin() && *(p - 1) == 0xFF) {
        --p;
        *p = 0;
    }
    if (p != mBytes.begin())
        ++*(p - 1);
}

void Encoder::renormalise()
{
    do {
        mBytes.push_back(static_cast<std::uint8_t>(mBase >> 24));
        mBase <<= 8;
    } while ((mLength <<= 8) < MinLength);
}

void Encoder::encodeBit(BitModel &m, std::uint32_t bit)
{
    const std::uint32_t x = m.mBit0Prob * (mLength >> BitLengthShift);
    if (bit == 0) {
        mLength = x;
        ++m.mBit0Count;
    } else {
        const std::uint32_t before = mBase;
        mBase += x;
        mLength -= x;
        if (before > mBase)
            carry();
    }
    if (mLength < MinLength)
        renormalise();
    if (--m.mBitsUntilUpdate == 0)
        m.update();
}

void Encoder::encodeSymbol(SymbolModel &m, std::uint32_t symbol)
{
    const std::uint32_t before = mBase;
    const std::uint32_t unit = mLength >> SymbolLengthShift;
    const std::uint32_t x = m.mDistribution[symbol] * unit;
    mBase += x;
    // The last symbol takes the rest of the interval, rounding included.
    mLength = symbol == m.mLastSymbol ? mLength - x : m.mDistribution[symbol + 1] * unit - x;
    if (before > mBase)
        carry();
    if (mLength < MinLength)
        renormalise();
    ++m.mCount[symbol];
    if (--m.mSymbolsUntilUpdate == 0)
        m.update();
}

void Encoder::writeShort(std::uint32_t value)
{
    const std::uint32_t before = mBase;
    mBase += value * (mLength >>= 16);
    if (before > mBase)
        carry();
    if (mLength < MinLength)
        renormalise();
}

void Encoder::writeBits(std::uint32_t bits, std::uint32_t value)
{
    if (bits > 19) {
        writeShort(value & 0xFFFFu);
        value >>= 16;
        bits -= 16;
    }
    const std::uint32_t before = mBase;
    mBase += value * (mLength >>= bits);
    if (before > mBase)
        carry();
    if (mLength < MinLength)
        renormalise();
}

void Encoder::writeInt(std::uint32_t value)
{
    writeShort(value & 0xFFFFu);
    writeShort(value >> 16);
}

void Encoder::finish()
{
    const std::uint32_t before = mBase;
    bool anotherByte = true;
    if (mLength > 2 * MinLength) {
        mBase += MinLength;
        mLength = MinLength >> 1;
    } else {
        mBase += MinLength >> 1;
        mLength = MinLength >> 9;
        anotherByte = false;
    }
    if (before > mBase)
        carry();
    renormalise();
    // Zero bytes keep the decoder's read-ahead inside the stream.
    mBytes.push_back(0);
    mBytes.push_back(0);
    if (anotherByte)
        mBytes.push_back(0);
}

} // namespace las::laz
