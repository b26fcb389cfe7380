#include "align/pairs/FrustumDepth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(FrustumDepth, KnownDepths)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double tiny = std::ldexp(1.0, -52);
    struct Case
    {
        const char *name;
        double height, target, cosine, flyHeight, depth;
    };
    const Case cases[] = {
        {"nadir, height 100", 100, nan, 1.0, 0.0, 100},
        {"tilted 60 degrees", 100, nan, 0.5, 0.0, 200},
        {"target distance wins", 100, 40, 0.5, 0.0, 40},
        {"target distance on a horizontal axis", 100, 40, 0.0, 0.0, 40},
        {"no height, default fly height", nan, nan, 1.0, 0.0, 100000},
        {"no height uses the fly height", 0.0, nan, 0.5, 30.0, 60},
        {"prior height over fly height", 20.0, 0.0, 1.0, 30.0, 20},
        {"horizontal axis", 100, nan, 0.0, 0.0, 100000},
        {"axis at 2^-52 counts as horizontal", 100, nan, tiny, 0.0, 100000},
        {"axis pointing up", 100, nan, -0.3, 0.0, 100000},
        {"non-finite fly height counts as 0", nan, nan, 1.0, inf, 100000},
        {"NaN fly height counts as 0", -5.0, nan, 1.0, nan, 100000},
        {"negative fly height", nan, nan, 1.0, -50.0, 100000},
        {"negative target distance ignored", 100, -40, 1.0, 0.0, 100},
        {"infinite height ignored", inf, nan, 0.5, 10.0, 20},
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(pairs::frustumBaseDepth(c.height, c.target, c.cosine, c.flyHeight), c.depth) << c.name;
}
