#include "camera/Shutter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

TEST(Shutter, GlobalIsAlwaysZero)
{
    const GlobalShutter global;
    EXPECT_EQ(global.timeAtPixel({-10, 5000}, 100, 50), 0.0);
    EXPECT_EQ(global.timeAtPixel({3, 3}, 0, 0), 0.0);
}

TEST(Shutter, RollingRowTimes)
{
    const RollingShutter rolling;
    const std::uint64_t h = 40;
    EXPECT_DOUBLE_EQ(rolling.timeAtPixel({0, 0}, 100, h), -1.0 + 1.0 / h);
    EXPECT_DOUBLE_EQ(rolling.timeAtPixel({99, 39}, 100, h), 1.0 - 1.0 / h);
    EXPECT_DOUBLE_EQ(rolling.timeAtPixel({0, 10}, 100, h), rolling.timeAtPixel({77, 10}, 100, h));
    EXPECT_DOUBLE_EQ(rolling.timeAtPixel({5, 0}, 10, 1), 0.0);
    EXPECT_DOUBLE_EQ(rolling.timeAtPixel({0, -0.5}, 10, h), -1.0);
}

TEST(Shutter, ImageWithoutRowsHasFiniteTime)
{
    const RollingShutter rolling;
    const double t = rolling.timeAtPixel({3, 7}, 10, 0);
    EXPECT_TRUE(std::isfinite(t));
    EXPECT_EQ(t, 0.0);
}

TEST(Shutter, CloneKeepsTheClass)
{
    const RollingShutter rolling;
    std::unique_ptr<AbstractShutter> copy(rolling.clone());
    EXPECT_NE(copy.get(), &rolling);
    EXPECT_NE(dynamic_cast<RollingShutter *>(copy.get()), nullptr);
    std::unique_ptr<AbstractShutter> global(GlobalShutter().clone());
    EXPECT_NE(dynamic_cast<GlobalShutter *>(global.get()), nullptr);
}

} // namespace
