#include "align/cudasift/PopSiftDownsampling.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace cudasift;

TEST(PopSiftDownsampling, KnownAnswers)
{
    EXPECT_EQ(popSiftFixedCost(PopSiftPipelineShape()), 335000024u);
    EXPECT_EQ(popSiftPyramidFactor(6), 1.3330078125);
    EXPECT_EQ(popSiftPyramidFactor(1), 1.0);

    const std::uint64_t gib = 1ull << 30;
    // 5472 x 3648 on 8192 limits with plenty of memory: the surface term, about -0.582, at level 3.
    const float t = popSiftDownsampling(5472, 3648, 8192, 8192, 48 * gib, 3);
    EXPECT_NEAR(t, std::log2(5472.0 / 8192.0), 1e-6);
    EXPECT_NEAR(t, -0.582f, 1e-3f);
    // Levels 1 and 2 never enlarge; level 3 at most one octave.
    EXPECT_EQ(popSiftDownsampling(5472, 3648, 8192, 8192, 48 * gib, 1), 0.0f);
    EXPECT_EQ(popSiftDownsampling(100, 100, 8192, 8192, 48 * gib, 3), -1.0f);
    // K >= B: d = max(t, 0) whatever the level.
    EXPECT_EQ(popSiftDownsampling(5472, 3648, 8192, 8192, 400000000, 3), 0.0f);
    EXPECT_NEAR(popSiftDownsampling(20000, 10000, 8192, 8192, 400000000, 1), std::log2(20000.0 / 8192.0), 1e-6);
    // Memory decides: 1 GiB leaves little room for a 24 MP pyramid.
    const float m = popSiftDownsampling(6000, 4000, 8192, 8192, gib, 1);
    const double need = 96e6 + std::trunc(1.3330078125 * 17 * 96e6);
    EXPECT_NEAR(m, 0.5 * std::log2(need / double(gib / 5 * 4 - 335000024)), 1e-5);
    EXPECT_GT(m, 0.0f);
    // No size, no limits: 0 and the surface term 0.
    EXPECT_EQ(popSiftDownsampling(0, 3648, 8192, 8192, 48 * gib, 3), 0.0f);
    EXPECT_EQ(popSiftDownsampling(5472, 3648, 0, 0, 400000000, 3), 0.0f);
}
