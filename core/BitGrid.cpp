#include "core/BitGrid.h"

#include <algorithm>
#include <stdexcept>

BitGrid::BitGrid(int rows, int columns)
{
    resize(rows, columns);
}

void BitGrid::set(int row, int column, bool value)
{
    if (value) {
        const std::int64_t i = index(row, column);
        mWords[static_cast<std::size_t>(i / 64)] |= std::uint64_t(1) << (i % 64);
    } else {
        clear(row, column);
    }
}

bool BitGrid::test(int row, int column) const
{
    const std::int64_t i = index(row, column);
    return (mWords[static_cast<std::size_t>(i / 64)] >> (i % 64)) & 1u;
}

void BitGrid::clear(int row, int column)
{
    const std::int64_t i = index(row, column);
    mWords[static_cast<std::size_t>(i / 64)] &= ~(std::uint64_t(1) << (i % 64));
}

void BitGrid::clearAll()
{
    std::fill(mWords.begin(), mWords.end(), 0);
}

void BitGrid::resize(int rows, int columns)
{
    if (rows < 0 || columns < 0)
        throw std::logic_error("BitGrid::resize(): negative size");
    mRows = rows;
    mColumns = columns;
    const std::int64_t n = static_cast<std::int64_t>(rows) * columns;
    const std::int64_t needed = n / 64 + (n % 64 != 0 ? 1 : 0);
    mWords.resize(static_cast<std::size_t>(needed), 0);
    mBitCount = n;
    if (n % 64 != 0)
        mWords.back() &= (std::uint64_t(1) << (n % 64)) - 1;
}
