#include "core/BitGrid.h"
#include "core/PixelOffsets.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(BitGrid, LayoutOfCellsInWords)
{
    BitGrid grid(0, 0);
    EXPECT_TRUE(grid.words().empty());
    EXPECT_EQ(grid.bitCount(), 0);

    grid.resize(3, 50);
    ASSERT_EQ(grid.words().size(), 3u);
    EXPECT_EQ(grid.bitCount(), 150);
    for (std::uint64_t word : grid.words())
        EXPECT_EQ(word, 0u);

    grid.set(1, 20, true);
    EXPECT_EQ(grid.words()[1], std::uint64_t(1) << 6);
    EXPECT_TRUE(grid.test(1, 20));
    EXPECT_FALSE(grid.test(1, 19));
    grid.set(2, 49, true);
    EXPECT_EQ(grid.words()[2], std::uint64_t(1) << 21);
    grid.set(1, 20, false);
    EXPECT_FALSE(grid.test(1, 20));
    grid.set(0, 0, true);
    grid.clear(0, 0);
    EXPECT_FALSE(grid.test(0, 0));
    EXPECT_EQ(grid.words()[0], 0u);

    grid.set(1, 1, true);
    grid.clearAll();
    EXPECT_EQ(grid.rows(), 3);
    EXPECT_EQ(grid.columns(), 50);
    EXPECT_EQ(grid.bitCount(), 150);
    for (std::uint64_t word : grid.words())
        EXPECT_EQ(word, 0u);
}

TEST(BitGrid, ResizeKeepsLinearIndicesAndClearsTheTail)
{
    BitGrid grid(10, 10);
    grid.set(1, 0, true);
    grid.set(9, 9, true);
    grid.resize(10, 12);
    EXPECT_EQ(grid.words().size(), 2u);
    EXPECT_TRUE(grid.test(0, 10)); // index 10, formerly cell (1, 0)
    EXPECT_FALSE(grid.test(1, 0));
    EXPECT_TRUE(grid.test(8, 3)); // index 99
    EXPECT_FALSE(grid.test(9, 11)); // new bits are clear

    BitGrid shrinking(10, 10);
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 10; ++c)
            shrinking.set(r, c, true);
    shrinking.resize(5, 5);
    ASSERT_EQ(shrinking.words().size(), 1u);
    EXPECT_EQ(shrinking.words()[0], (std::uint64_t(1) << 25) - 1);
    EXPECT_EQ(shrinking.bitCount(), 25);
    shrinking.resize(10, 10);
    EXPECT_FALSE(shrinking.test(5, 0));
    EXPECT_TRUE(shrinking.test(2, 4));

    EXPECT_THROW(grid.resize(-1, 4), std::logic_error);
}

TEST(PixelOffsets, HalfPixelShifts)
{
    EXPECT_EQ(addHalfPixel(3), 3.5);
    EXPECT_EQ(subtractHalfPixel(3.5), 3.0);
    EXPECT_EQ(subtractHalfPixelF(0.0f), -0.5f);
}

} // namespace
