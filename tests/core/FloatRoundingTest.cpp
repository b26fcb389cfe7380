#include <gtest/gtest.h>

namespace {

struct Vec3
{
    double x, y, z;
};

// Kept out of line so the compiler vectorises the three neighbouring conversions.
__attribute__((noinline)) Vec3 roundToSingle(const Vec3 &v)
{
    return Vec3{double(float(v.x)), double(float(v.y)), double(float(v.z))};
}

} // namespace

// Local origins are rounded to single precision; the build must keep that rounding.
TEST(FloatRounding, NeighbouringComponentsAreRounded)
{
    const Vec3 rounded = roundToSingle(Vec3{500000.123456789, 5100000.987654321, 123.456789});
    EXPECT_EQ(rounded.x, 500000.125);
    EXPECT_EQ(rounded.y, 5100001.0);
    EXPECT_EQ(rounded.z, double(123.456789f));
}
