#include "crs/HolmvarenCRSUTMZone.h"

#include "crs/HolmvarenCRSArea.h"
#include "crs/HolmvarenCRSOperation.h"
#include "tests/crs/CrsTestSupport.h"

#include <gtest/gtest.h>

using korvenda::test::epsg;
using Group = HolmvarenCRS::UTMZone::Group;

TEST(HolmvarenCRSUTMZone, ListHoldsFamilies)
{
    const auto groups = HolmvarenCRS::UTMZone::list();
    EXPECT_TRUE(groups.count("WGS 84"));
    EXPECT_TRUE(groups.count("ETRS89"));
    for (const auto &entry : groups) {
        EXPECT_FALSE(entry.first.contains('/')) << entry.first.toStdString();
        EXPECT_EQ(entry.second.identifier(), entry.first);
        EXPECT_TRUE(entry.second.isValid());
        EXPECT_FALSE(entry.second.verticalCrs()->isValid());
    }
}

TEST(HolmvarenCRSUTMZone, GroupIdentifiers)
{
    const Group wgs84("WGS 84", HolmvarenCRS());
    EXPECT_TRUE(wgs84.isValid());
    EXPECT_EQ(wgs84.displayName(), "WGS 84 / UTM zone group");
    EXPECT_FALSE(Group("WGS 84 / UTM zone 33N", HolmvarenCRS()).isValid());
    EXPECT_FALSE(Group("wgs 84", HolmvarenCRS()).isValid());
    EXPECT_TRUE(Group("wgs 84", HolmvarenCRS()).displayName().isNull());
}

TEST(HolmvarenCRSUTMZone, VerticalCrsSlot)
{
    Group group("WGS 84", HolmvarenCRS());
    const Group copy = group;
    group.setVerticalCrs(epsg("32633"));
    EXPECT_FALSE(group.verticalCrs()->isValid());
    group.setVerticalCrs(epsg("5773"));
    EXPECT_EQ(group.verticalCrs()->code(), "5773");
    // Copies share the slot.
    EXPECT_EQ(copy.verticalCrs()->code(), "5773");
    group.setVerticalCrs(HolmvarenCRS::createVerticalOffset(2.5));
    EXPECT_TRUE(group.verticalCrs()->hasVerticalOffset());
}

TEST(HolmvarenCRSUTMZone, Detect)
{
    const HolmvarenCRS::Area ljubljana(46.1, 46.0, 14.6, 14.5);
    Group group("WGS 84", HolmvarenCRS());
    EXPECT_EQ(group.detect(ljubljana).code(), "32633");
    group.setVerticalCrs(epsg("5773"));
    const HolmvarenCRS compound = group.detect(ljubljana);
    EXPECT_EQ(compound.type(), HolmvarenCRS::Compound);
    EXPECT_EQ(compound.name(), "WGS 84 / UTM zone 33N + EGM96 height");

    // Across the border of zones 32 and 33 at 12 E, mostly in zone 33.
    const Group etrs("ETRS89", HolmvarenCRS());
    // (The database holds several axis-order variants of each ETRS89 zone.)
    EXPECT_TRUE(etrs.detect(HolmvarenCRS::Area(48.1, 48.0, 12.8, 11.9)).name().startsWith("ETRS89 / UTM zone 33N"));
    EXPECT_TRUE(etrs.detect(HolmvarenCRS::Area(48.1, 48.0, 12.1, 11.2)).name().startsWith("ETRS89 / UTM zone 32N"));

    EXPECT_FALSE(Group("nothing", HolmvarenCRS()).detect(ljubljana).isValid());
    EXPECT_FALSE(etrs.detect(HolmvarenCRS::Area()).isValid());
}

TEST(HolmvarenCRSUTMZone, OperationFrom)
{
    const Group group("WGS 84", HolmvarenCRS());
    const HolmvarenCRS::Operation operation = group.operationFrom(epsg("32633"));
    ASSERT_TRUE(operation.isValid());
    EXPECT_EQ(operation.targetCrs().name(), "WGS 84");
    EXPECT_FALSE(group.operationFrom(HolmvarenCRS()).isValid());
    EXPECT_FALSE(Group("nothing", HolmvarenCRS()).operationFrom(epsg("32633")).isValid());
}
