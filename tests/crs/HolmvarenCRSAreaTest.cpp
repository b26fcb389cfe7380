#include "crs/HolmvarenCRSArea.h"

#include "crs/HolmvarenCRSAreaBuilder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

HolmvarenCRS epsg(const char *code)
{
    return HolmvarenCRS::fromAuthorityCode(QStringLiteral("EPSG"), QString::fromLatin1(code));
}

} // namespace

TEST(HolmvarenCRSArea, BoundsAndExtents)
{
    const HolmvarenCRS::Area area(46.5, 45.5, 15.5, 13.5);
    ASSERT_TRUE(area.isValid());
    EXPECT_DOUBLE_EQ(area.north(), 46.5);
    EXPECT_DOUBLE_EQ(area.south(), 45.5);
    EXPECT_DOUBLE_EQ(area.east(), 15.5);
    EXPECT_DOUBLE_EQ(area.west(), 13.5);
    EXPECT_DOUBLE_EQ(area.longitudeExtent(), 2.0);
    EXPECT_DOUBLE_EQ(area.latitudeExtent(), 1.0);
}

TEST(HolmvarenCRSArea, EmptyArea)
{
    const HolmvarenCRS::Area empty;
    const HolmvarenCRS::Area area(10, 0, 10, 0);
    EXPECT_FALSE(empty.isValid());
    EXPECT_TRUE(std::isnan(empty.north()));
    EXPECT_TRUE(std::isnan(empty.longitudeExtent()));
    EXPECT_FALSE(empty.intersects(area));
    EXPECT_FALSE(area.intersects(empty));
    EXPECT_FALSE(area.contains(empty));
    EXPECT_FALSE(empty.intersection(area).isValid());
}

TEST(HolmvarenCRSArea, ContainsIntersects)
{
    const HolmvarenCRS::Area area(10, 0, 10, 0);
    EXPECT_TRUE(area.contains(HolmvarenCRS::Area(5, 1, 6, 2)));
    const HolmvarenCRS::Area other(20, 5, 20, 5);
    EXPECT_FALSE(area.contains(other));
    EXPECT_TRUE(area.intersects(other));
    const HolmvarenCRS::Area common = area.intersection(other);
    ASSERT_TRUE(common.isValid());
    EXPECT_DOUBLE_EQ(common.north(), 10);
    EXPECT_DOUBLE_EQ(common.south(), 5);
    EXPECT_DOUBLE_EQ(common.east(), 10);
    EXPECT_DOUBLE_EQ(common.west(), 5);
    EXPECT_FALSE(area.intersects(HolmvarenCRS::Area(50, 40, 50, 40)));
    EXPECT_FALSE(area.intersection(HolmvarenCRS::Area(50, 40, 50, 40)).isValid());
    // Across the antimeridian.
    const HolmvarenCRS::Area pacific(10, -10, -170, 170);
    EXPECT_TRUE(pacific.intersects(HolmvarenCRS::Area(5, -5, 179, 175)));
    EXPECT_TRUE(pacific.intersects(HolmvarenCRS::Area(5, -5, -175, -179)));
    EXPECT_FALSE(pacific.intersects(area));
}

TEST(HolmvarenCRSAreaBuilder, SinglePointGivesTinyBox)
{
    // 15 E, 45 N in WGS 84 / UTM zone 33N: the central meridian.
    HolmvarenCRS::Area::Builder builder(epsg("32633"), true);
    builder.add({500000.0, 4982950.400226551, 0.0, 0.0});
    const HolmvarenCRS::Area area = builder.build();
    ASSERT_TRUE(area.isValid());
    EXPECT_NEAR((area.east() + area.west()) / 2, 15.0, 1e-8);
    EXPECT_NEAR((area.north() + area.south()) / 2, 45.0, 1e-8);
    EXPECT_NEAR(area.east() - area.west(), 1e-8, 1e-12);
    EXPECT_NEAR(area.north() - area.south(), 1e-8, 1e-12);
}

TEST(HolmvarenCRSAreaBuilder, NoOperationBuildsEmptyArea)
{
    const HolmvarenCRS engineering = HolmvarenCRS::fromUserInput(QStringLiteral(
        "ENGCRS[\"Site grid\",EDATUM[\"Site\"],CS[Cartesian,2],AXIS[\"x\",east,LENGTHUNIT[\"metre\",1]],"
        "AXIS[\"y\",north,LENGTHUNIT[\"metre\",1]]]"));
    ASSERT_TRUE(engineering.isValid());
    HolmvarenCRS::Area::Builder builder(engineering, true);
    builder.add({10, 20, 0, 0});
    builder.add({30, 40, 0, 0});
    EXPECT_FALSE(builder.build().isValid());
    EXPECT_FALSE(HolmvarenCRS::Area::Builder(HolmvarenCRS(), false).build().isValid());
}

TEST(HolmvarenCRSAreaBuilder, NorthingFirstCrs)
{
    // DHDN / 3-degree Gauss-Kruger zone 3: northing first.
    const HolmvarenCRS crs = epsg("31467");
    const std::array<double, 2> p1{3500000.0, 5500000.0};
    const std::array<double, 2> p2{3510000.0, 5520000.0};
    HolmvarenCRS::Area::Builder normalized(crs, true);
    normalized.add({p1[0], p1[1], 0, 0});
    normalized.add({p2[0], p2[1], 0, 0});
    HolmvarenCRS::Area::Builder own(crs, false);
    own.add({p1[1], p1[0], 0, 0});
    own.add({p2[1], p2[0], 0, 0});
    const auto a = normalized.build();
    const auto b = own.build();
    ASSERT_TRUE(a.isValid());
    ASSERT_TRUE(b.isValid());
    EXPECT_DOUBLE_EQ(a.north(), b.north());
    EXPECT_DOUBLE_EQ(a.south(), b.south());
    EXPECT_DOUBLE_EQ(a.east(), b.east());
    EXPECT_DOUBLE_EQ(a.west(), b.west());
    EXPECT_NEAR(a.west(), 9.0, 0.01);
    EXPECT_GT(a.north(), a.south());
}

TEST(HolmvarenCRSAreaBuilder, LongitudeBounds)
{
    // WGS 84 itself: latitude first in its own axis order; normalised input is (lon, lat).
    HolmvarenCRS::Area::Builder antimeridian(epsg("4326"), true);
    antimeridian.add({179, 0, 0, 0});
    antimeridian.add({-179, 0, 0, 0});
    const auto crossing = antimeridian.build();
    ASSERT_TRUE(crossing.isValid());
    EXPECT_DOUBLE_EQ(crossing.east(), -179);
    EXPECT_DOUBLE_EQ(crossing.west(), 179);

    HolmvarenCRS::Area::Builder builder(epsg("4326"), true);
    builder.add({10, 1, 0, 0});
    builder.add({20, 2, 0, 0});
    builder.add({15, 3, 0, 0});
    const auto area = builder.build();
    EXPECT_DOUBLE_EQ(area.east(), 20);
    EXPECT_DOUBLE_EQ(area.west(), 10);
    EXPECT_DOUBLE_EQ(area.north(), 3);
    EXPECT_DOUBLE_EQ(area.south(), 1);
}
