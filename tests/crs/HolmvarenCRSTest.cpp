#include "crs/HolmvarenCRS.h"

#include "crs/HolmvarenCRSArea.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace {

HolmvarenCRS epsg(const char *code)
{
    return HolmvarenCRS::fromAuthorityCode(QStringLiteral("EPSG"), QString::fromLatin1(code));
}

} // namespace

TEST(HolmvarenCRS, EmptyValueAnswersEmpty)
{
    const HolmvarenCRS crs;
    EXPECT_FALSE(crs.isValid());
    EXPECT_EQ(crs.type(), HolmvarenCRS::Other);
    EXPECT_TRUE(crs.name().isNull());
    EXPECT_TRUE(crs.authority().isNull());
    EXPECT_TRUE(crs.code().isNull());
    EXPECT_TRUE(crs.components().empty());
    EXPECT_TRUE(crs.axes().empty());
    EXPECT_EQ(crs.axisCount(), 0u);
    EXPECT_FALSE(crs.area().isValid());
    EXPECT_FALSE(crs.legacy());
    for (int convention = 0; convention <= 5; ++convention)
        EXPECT_TRUE(crs.exportToWkt(HolmvarenCRS::WKTConvention(convention)).isNull());
}

TEST(HolmvarenCRS, Wgs84FromAuthorityCode)
{
    const HolmvarenCRS crs = epsg("4326");
    ASSERT_TRUE(crs.isValid());
    EXPECT_EQ(crs.authority(), "EPSG");
    EXPECT_EQ(crs.code(), "4326");
    EXPECT_EQ(crs.name(), "WGS 84");
    EXPECT_EQ(crs.type(), HolmvarenCRS::Geographic2D);
    EXPECT_TRUE(crs.isGeographic());
    EXPECT_FALSE(crs.isProjected());
    const auto axes = crs.axes();
    ASSERT_EQ(axes.size(), 2u);
    EXPECT_EQ(axes[0].name(), "Geodetic latitude");
    EXPECT_EQ(axes[0].abbreviation(), "Lat");
    EXPECT_EQ(axes[0].direction(), HolmvarenCRS::Axis::North);
    EXPECT_EQ(axes[1].name(), "Geodetic longitude");
    EXPECT_EQ(axes[1].abbreviation(), "Lon");
    EXPECT_EQ(axes[1].direction(), HolmvarenCRS::Axis::East);
    for (const auto &axis : axes) {
        EXPECT_DOUBLE_EQ(axis.unitFactor(), 1.0);
        EXPECT_EQ(axis.unitSymbol(), "deg");
    }
    // The database gives WGS 84 a datum ensemble, not a datum.
    EXPECT_FALSE(crs.datum().isValid());
    EXPECT_TRUE(crs.area().isValid());
    EXPECT_EQ(crs.verticalOffset(), std::make_pair(false, 0.0));
}

TEST(HolmvarenCRS, ProjectedAndGeographic3D)
{
    const HolmvarenCRS utm = epsg("32633");
    EXPECT_EQ(utm.type(), HolmvarenCRS::Projected);
    EXPECT_TRUE(utm.isProjected());
    const auto axes = utm.axes();
    ASSERT_EQ(axes.size(), 2u);
    EXPECT_EQ(axes[0].name(), "Easting");
    EXPECT_EQ(axes[0].abbreviation(), "E");
    EXPECT_EQ(axes[0].direction(), HolmvarenCRS::Axis::East);
    EXPECT_EQ(axes[1].name(), "Northing");
    EXPECT_EQ(axes[1].abbreviation(), "N");
    EXPECT_EQ(axes[1].direction(), HolmvarenCRS::Axis::North);
    EXPECT_DOUBLE_EQ(axes[0].unitFactor(), 1.0);
    EXPECT_EQ(axes[0].unitSymbol(), "m");

    EXPECT_EQ(epsg("4979").type(), HolmvarenCRS::Geographic3D);
    EXPECT_EQ(epsg("4979").axisCount(), 3u);
    EXPECT_EQ(epsg("4978").type(), HolmvarenCRS::Geocentric);
    EXPECT_EQ(epsg("5773").type(), HolmvarenCRS::Vertical);
    EXPECT_TRUE(epsg("5773").isVertical());
    EXPECT_FALSE(epsg("0").isValid());
    EXPECT_EQ(epsg("4314").datum().name(), "Deutsches Hauptdreiecksnetz");
    EXPECT_TRUE(HolmvarenCRS::Datum().name().isNull());
}

TEST(HolmvarenCRS, FeetAndSouthOrientedAxes)
{
    // NAD83(2011) / California zone 5 (ftUS).
    const auto ftUS = epsg("6424").axes();
    ASSERT_EQ(ftUS.size(), 2u);
    EXPECT_DOUBLE_EQ(ftUS[0].unitFactor(), 1200.0 / 3937.0);
    EXPECT_EQ(ftUS[0].unitSymbol(), "ftUS");
    // Hartebeesthoek94 / Lo29: westing, southing.
    const auto lo = epsg("2053").axes();
    ASSERT_EQ(lo.size(), 2u);
    EXPECT_EQ(lo[0].direction(), HolmvarenCRS::Axis::West);
    EXPECT_EQ(lo[1].direction(), HolmvarenCRS::Axis::South);
}

TEST(HolmvarenCRS, Compound)
{
    const HolmvarenCRS crs = HolmvarenCRS::compound(epsg("32633"), epsg("5773"));
    ASSERT_TRUE(crs.isValid());
    EXPECT_EQ(crs.type(), HolmvarenCRS::Compound);
    EXPECT_TRUE(crs.isProjected());
    EXPECT_EQ(crs.components().size(), 2u);
    EXPECT_EQ(crs.axisCount(), 3u);
    EXPECT_EQ(crs.name(), "WGS 84 / UTM zone 33N + EGM96 height");
    EXPECT_EQ(crs.axes()[2].direction(), HolmvarenCRS::Axis::Up);

    EXPECT_FALSE(HolmvarenCRS::compound(HolmvarenCRS(), epsg("5773")).isValid());
    EXPECT_FALSE(HolmvarenCRS::compound(epsg("32633"), HolmvarenCRS()).isValid());

    const HolmvarenCRS unnamed = HolmvarenCRS::fromUserInput(
        QStringLiteral("VERTCRS[\"\",VDATUM[\"\"],CS[vertical,1],AXIS[\"up\",up,LENGTHUNIT[\"metre\",1]]]"));
    ASSERT_TRUE(unnamed.isValid());
    ASSERT_TRUE(unnamed.name().isEmpty());
    EXPECT_EQ(HolmvarenCRS::compound(epsg("32633"), unnamed).name(), "WGS 84 / UTM zone 33N + Unnamed");
}

TEST(HolmvarenCRS, VerticalOffset)
{
    const HolmvarenCRS crs = HolmvarenCRS::createVerticalOffset(12.345);
    ASSERT_TRUE(crs.isValid());
    EXPECT_EQ(crs.type(), HolmvarenCRS::Bound);
    EXPECT_EQ(crs.name(), "Vertical offset height (12.345m)");
    EXPECT_EQ(crs.verticalOffset(), std::make_pair(true, 12.345));
    EXPECT_TRUE(crs.hasVerticalOffset());
    EXPECT_TRUE(crs.isVertical());
    EXPECT_EQ(crs.baseCrs().type(), HolmvarenCRS::Vertical);
    EXPECT_EQ(crs.hubCrs().code(), "4979");
    EXPECT_EQ(crs.axes().size(), 1u);
    EXPECT_EQ(crs.axes()[0].abbreviation(), "H");
    EXPECT_EQ(HolmvarenCRS::createVerticalOffset(-0.5).name(), "Vertical offset height (-0.500m)");
    EXPECT_FALSE(epsg("4326").hasVerticalOffset());
    EXPECT_FALSE(epsg("4326").hubCrs().isValid());
}

TEST(HolmvarenCRS, FromUserInput)
{
    EXPECT_EQ(HolmvarenCRS::fromUserInput(QStringLiteral("EPSG:32633")).code(), "32633");
    EXPECT_FALSE(HolmvarenCRS::fromUserInput(QString()).isValid());
    EXPECT_FALSE(HolmvarenCRS::fromUserInput(QStringLiteral("no such thing at all")).isValid());
    // A coordinate operation is not a CRS.
    EXPECT_FALSE(HolmvarenCRS::fromUserInput(QStringLiteral("EPSG:1149")).isValid());
    EXPECT_FALSE(HolmvarenCRS::fromUserInput(QStringLiteral("+proj=utm +zone=33")).isValid());

    const HolmvarenCRS original = epsg("25833");
    const QString wkt = original.exportToWkt(HolmvarenCRS::Wkt2_2019);
    ASSERT_FALSE(wkt.isEmpty());
    const HolmvarenCRS parsed = HolmvarenCRS::fromUserInput(wkt);
    EXPECT_EQ(parsed.name(), original.name());
    EXPECT_EQ(parsed.code(), "25833");
    // Text after a NUL byte is ignored.
    EXPECT_EQ(HolmvarenCRS::fromUserInput(QStringLiteral("EPSG:4326") + QChar(0) + QStringLiteral("junk")).code(),
              "4326");
}

TEST(HolmvarenCRS, WktExport)
{
    const HolmvarenCRS crs = epsg("4979");
    for (int convention = 0; convention <= 5; ++convention)
        EXPECT_NO_THROW(crs.exportToWkt(HolmvarenCRS::WKTConvention(convention)));
    EXPECT_TRUE(crs.exportToWkt(HolmvarenCRS::Wkt2_2019).startsWith("GEOGCRS["));
    EXPECT_THROW(crs.exportToWkt(HolmvarenCRS::WKTConvention(6)), std::logic_error);
    EXPECT_THROW(HolmvarenCRS().exportToWkt(HolmvarenCRS::WKTConvention(-1)), std::logic_error);
    try {
        crs.exportToWkt(HolmvarenCRS::WKTConvention(6));
    } catch (const std::logic_error &e) {
        EXPECT_STREQ(e.what(), "Unmapped WKT convention");
    }
}

TEST(HolmvarenCRS, BoundCrsShowsItsBase)
{
    const HolmvarenCRS bound = HolmvarenCRS::fromUserInput(
        QStringLiteral("+proj=tmerc +lat_0=0 +lon_0=9 +k=1 +x_0=3500000 +y_0=0 +ellps=bessel "
                       "+towgs84=598.1,73.7,418.2,0.202,0.045,-2.455,6.7 +units=m +type=crs"));
    ASSERT_EQ(bound.type(), HolmvarenCRS::Bound);
    EXPECT_TRUE(bound.isProjected());
    EXPECT_EQ(bound.baseCrs().type(), HolmvarenCRS::Projected);
    EXPECT_EQ(bound.axisCount(), 2u);
    EXPECT_EQ(bound.components().size(), 1u);
    EXPECT_EQ(bound.hubCrs().type(), HolmvarenCRS::Geographic2D);
}
