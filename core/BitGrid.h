#pragma once

#include <cstdint>
#include <vector>

// A rows x columns mask of bits packed row by row into 64-bit words: cell
// (row, column) is bit (index % 64) of word (index / 64), index = row *
// columns + column. Not locked: writers must not share a grid.
class BitGrid
{
public:
    // A grid of rows x columns clear bits; throws std::logic_error for a negative size.
    BitGrid(int rows = 0, int columns = 0);

    int rows() const { return mRows; }
    int columns() const { return mColumns; }
    // Returns rows x columns.
    std::int64_t bitCount() const { return mBitCount; }
    // Returns the packed bits; bits beyond the last cell are zero.
    const std::vector<std::uint64_t> &words() const { return mWords; }

    // Cell accessors do not check their arguments.
    void set(int row, int column, bool value);
    bool test(int row, int column) const;
    void clear(int row, int column);
    // Clears every bit; the size stays.
    void clearAll();
    // Changes the size keeping the words that remain: a bit keeps its linear
    // index, not its cell, when the number of columns changes; new bits are clear.
    void resize(int rows, int columns);

private:
    std::int64_t index(int row, int column) const
    {
        return static_cast<std::int64_t>(row) * mColumns + column;
    }

    int mRows = 0;
    int mColumns = 0;
    std::vector<std::uint64_t> mWords;
    std::int64_t mBitCount = 0;
};
