#include "core/RgbColor.h"

#include "tests/core/HexColor.h"

#include <QString>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using korvenda::test::hex;

TEST(RgbColor, MakeRgbFTruncatesAndKeepsLowBits)
{
    EXPECT_EQ(makeRgbF(1, 1, 1), makeRgb(255, 255, 255));
    EXPECT_EQ(makeRgbF(0.999, 0, 0), makeRgb(254, 0, 0));
    EXPECT_EQ(makeRgbF(0.5, 0.25, 0), makeRgb(127, 63, 0));
    // No clamping: 510 and -127 keep their low 8 bits.
    EXPECT_EQ(makeRgbF(2.0, -0.5, -0.001), makeRgb(254, 129, 0));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(makeRgbF(nan, std::numeric_limits<double>::infinity(), 1e300), makeRgb(0, 0, 0));
}

TEST(RgbColor, QRgbConversions)
{
    const QRgb packed = rgbToQRgb(makeRgb(1, 2, 3));
    EXPECT_EQ(packed, 0xFF010203u);
    EXPECT_EQ(qRgbToRgb(0x80FF8000u), makeRgb(255, 128, 0));
    EXPECT_EQ(qRgbToRgb(rgbToQRgb(makeRgb(9, 200, 77))), makeRgb(9, 200, 77));
}

TEST(RgbColor, MixChannelBlendsInSquaredSpace)
{
    EXPECT_EQ(mixChannel(0, 255, 0.5f), 180);
    EXPECT_EQ(mixChannel(100, 200, 0.25f), 132);
    EXPECT_EQ(mixChannel(7, 9, 0.0f), 7);
    EXPECT_EQ(mixChannel(7, 9, 1.0f), 9);
    EXPECT_EQ(mixAlpha(0, 255, 0.5f), 128); // 127.5 rounds away from zero
    EXPECT_EQ(mixAlpha(10, 20, 0.25f), 13);
}

TEST(RgbColor, MixColorsAndMixRgb)
{
    const QRgb mixed = mixColors(0x00000000u, 0xFFFFFFFFu, 0.5);
    EXPECT_EQ(mixed >> 24, 128u);
    EXPECT_EQ(qRgbToRgb(mixed), makeRgb(180, 180, 180));
    EXPECT_EQ(mixColors(0x12345678u, 0x9ABCDEF0u, 0.0), 0x12345678u);
    EXPECT_EQ(mixColors(0x12345678u, 0x9ABCDEF0u, 1.0), 0x9ABCDEF0u);
    EXPECT_EQ(mixRgb(makeRgb(0, 100, 7), makeRgb(255, 200, 9), 0.5), makeRgb(180, 158, 8));
}

TEST(RgbColor, HueToRgb)
{
    EXPECT_EQ(hueToRgb(40), makeRgb(255, 170, 0));
    EXPECT_EQ(hueToRgb(0), makeRgb(255, 0, 0));
    EXPECT_EQ(hueToRgb(120), makeRgb(0, 255, 0));
    EXPECT_EQ(hueToRgb(240), makeRgb(0, 0, 255));
    EXPECT_EQ(hueToRgb(300), makeRgb(255, 0, 255));
    EXPECT_EQ(hueToRgb(360), makeRgb(0, 0, 0));
    EXPECT_EQ(hueToRgb(-1), makeRgb(0, 0, 0));
    EXPECT_EQ(hueToRgb(std::numeric_limits<float>::quiet_NaN()), makeRgb(0, 0, 0));
}

TEST(RgbColor, IndexedColorsOfTheFirstTwelveIds)
{
    const char *expected[] = {"#FF0000", "#FF00FF", "#0000FF", "#00FFFF", "#00FF00", "#FFAA00",
                              "#0010FF", "#00FFEE", "#11FF00", "#FFEE00", "#FF0066", "#9800FF"};
    for (std::uint32_t id = 0; id < 12; ++id)
        EXPECT_EQ(hex(indexedColor(id)), QString::fromLatin1(expected[id])) << "id " << id;
}

} // namespace
