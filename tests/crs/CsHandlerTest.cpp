#include "crs/CsHandler.h"

#include "crs/HolmvarenCRS.h"
#include "tests/crs/CrsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

using korvenda::test::epsg;

TEST(CsHandler, DefaultHandler)
{
    const CsHandler &handler = CsHandler::defaultHandler();
    EXPECT_EQ(&handler, &CsHandler::defaultHandler());
    for (int n = 1; n <= 3; ++n) {
        EXPECT_EQ(handler.axisUnit(n).name, "m");
        EXPECT_EQ(handler.axisUnit(n).factor, 1.0);
        EXPECT_EQ(handler.axis(n).direction, 1.0);
    }
    EXPECT_EQ(handler.axisTitle(1), "X");
    EXPECT_EQ(handler.axisTitle(2), "Y");
    EXPECT_EQ(handler.axisTitle(3), "Z");
    EXPECT_FALSE(handler.isSwapped());
    EXPECT_EQ(handler.firstValue(7, 8), 7);
    EXPECT_EQ(handler.secondValue(7, 8), 8);
}

TEST(CsHandler, InvalidAxis)
{
    const CsHandler &handler = CsHandler::defaultHandler();
    EXPECT_THROW(handler.axis(0), std::logic_error);
    EXPECT_THROW(handler.axisName(4), std::logic_error);
    EXPECT_THROW(handler.value(4, 1, 2, 3), std::logic_error);
    double x = 0, y = 0, z = 0;
    EXPECT_THROW(handler.setValue(0, x, y, z, 1), std::logic_error);
    try {
        handler.axis(0);
    } catch (const std::logic_error &e) {
        EXPECT_STREQ(e.what(), "Invalid axis id");
    }
}

TEST(CsHandler, NorthingFirstCrsIsSwapped)
{
    // ETRS89 / TM35FIN(N,E): northing, easting.
    const CsHandler handler(epsg("5048"), CsHandler::defaultHandler());
    ASSERT_TRUE(handler.isSwapped());
    EXPECT_EQ(handler.axisAbbreviation(1), "N");
    EXPECT_EQ(handler.firstValue(100, 200), 200);
    EXPECT_EQ(handler.secondValue(100, 200), 100);
    double x = 0, y = 0, z = 0;
    handler.setFirstValue(x, y, 5);
    EXPECT_EQ(y, 5);
    handler.setValue(2, x, y, z, 6);
    EXPECT_EQ(x, 6);
    EXPECT_EQ(handler.firstDirectionName(), "North");
    EXPECT_EQ(handler.secondDirectionName(), "East");
}

TEST(CsHandler, WestSouthAxesAreReversed)
{
    const CsHandler handler(epsg("2053"), CsHandler::defaultHandler());
    EXPECT_FALSE(handler.isSwapped());
    EXPECT_EQ(handler.axis(1).direction, -1.0);
    EXPECT_EQ(handler.axis(2).direction, -1.0);
    EXPECT_EQ(handler.firstValue(100, 200), -100);
    EXPECT_EQ(handler.firstDirectionName(), "West");
    EXPECT_EQ(handler.secondDirectionName(), "South");
    EXPECT_EQ(handler.verticalDirectionName(), "Up");
    double x = 0, y = 0;
    handler.setSecondValue(x, y, handler.secondValue(100, 200));
    EXPECT_EQ(y, 200);
}

TEST(CsHandler, UsSurveyFeetAndDefaultHeight)
{
    const CsHandler handler(epsg("6424"), CsHandler::defaultHandler());
    EXPECT_EQ(handler.horizontalUnit().name, "ftUS");
    EXPECT_NEAR(handler.firstValue(0.30480060960121924, 0), 1.0, 1e-15);
    // Two axes: the third is an ellipsoidal height in the first axis's unit.
    EXPECT_EQ(handler.axisName(3), "Ellipsoidal height");
    EXPECT_EQ(handler.axisAbbreviation(3), "H");
    EXPECT_EQ(handler.axisTitle(3), "Ellipsoidal height H");
    EXPECT_EQ(handler.verticalUnit().name, "ftUS");
    EXPECT_EQ(handler.axisTitle(1), "Easting X");
}

TEST(CsHandler, FewAxesFallBack)
{
    const CsHandler fallback(QStringLiteral("ft"), 0.3048);
    const CsHandler vertical(epsg("5773"), fallback);
    EXPECT_EQ(vertical.axisUnit(1).name, "ft");
    EXPECT_EQ(vertical.axisTitle(1), "X");
    const CsHandler none(HolmvarenCRS(), fallback);
    EXPECT_EQ(none.axisUnit(3).factor, 0.3048);
}

TEST(CsHandler, Normalized)
{
    const CsHandler::Axis axes[3] = {
        CsHandler::Axis("Northing", "N", {"m", 1.0}, -1.0),
        CsHandler::Axis("Easting", "E", {"m", 1.0}, 1.0),
        CsHandler::Axis("Depth", "D", {"m", 1.0}, -1.0),
    };
    const CsHandler handler(axes, true);
    EXPECT_EQ(handler.firstDirectionName(), "South");
    EXPECT_EQ(handler.verticalDirectionName(), "Down");
    const CsHandler normal = handler.normalized();
    EXPECT_FALSE(normal.isSwapped());
    EXPECT_EQ(normal.axisName(1), "Easting");
    EXPECT_EQ(normal.axisName(2), "Northing");
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(normal.axis(n).direction, 1.0);
    EXPECT_EQ(normal.firstValue(3, 4), 3);
    EXPECT_EQ(normal.thirdValue(5), 5);
}

TEST(CsHandler, Titles)
{
    EXPECT_EQ(CsHandler::Axis("X", "X", {"m", 1}, 1).title, "X");
    EXPECT_EQ(CsHandler::Axis("Easting", "E", {"m", 1}, 1).title, "Easting E");
}

TEST(CsHandler, AssignmentsEmitChanged)
{
    CsHandler target(QStringLiteral("m"), 1.0);
    int targetChanges = 0;
    QObject::connect(&target, &CsHandler::changed, [&targetChanges] { ++targetChanges; });
    const CsHandler same(QStringLiteral("m"), 1.0);
    target = same;
    EXPECT_EQ(targetChanges, 1);
    CsHandler source(epsg("5048"), CsHandler::defaultHandler());
    int sourceChanges = 0;
    QObject::connect(&source, &CsHandler::changed, [&sourceChanges] { ++sourceChanges; });
    target = std::move(source);
    EXPECT_EQ(targetChanges, 2);
    EXPECT_EQ(sourceChanges, 0);
    EXPECT_TRUE(target.isSwapped());
    const CsHandler copy(target);
    EXPECT_TRUE(copy.isSwapped());
    EXPECT_EQ(copy.parent(), nullptr);
}

TEST(CsHandler, RoundTripThroughDisplay)
{
    const CsHandler handler(epsg("2053"), CsHandler::defaultHandler());
    for (int n = 1; n <= 3; ++n) {
        double x = 0, y = 0, z = 0;
        handler.setValue(n, x, y, z, handler.value(n, 12.5, -3.25, 7.0));
        const double expected[] = {12.5, -3.25, 7.0};
        EXPECT_DOUBLE_EQ((n == 1 ? x : n == 2 ? y : z), expected[n - 1]);
    }
}

TEST(CsHandler, ReadableUnit)
{
    double factor = 0;
    auto unit = CsHandler::readableUnit({"km", 1000}, CsHandler::Metre, CsHandler::Foot);
    EXPECT_EQ(unit.name, "m");
    EXPECT_DOUBLE_EQ(unit.factor, 1);
    unit = CsHandler::readableUnit({"ft", 0.3048}, CsHandler::Kilometre, CsHandler::Mile, &factor);
    EXPECT_EQ(unit.name, "mi");
    EXPECT_DOUBLE_EQ(unit.factor, 1609.344);
    EXPECT_DOUBLE_EQ(factor, 5280);
    unit = CsHandler::readableUnit({"ftUS", 0.30480060960121924}, CsHandler::Centimetre, CsHandler::Inch);
    EXPECT_EQ(unit.name, "inUS");
    EXPECT_DOUBLE_EQ(unit.factor, 0.025400050800101603);
    unit = CsHandler::readableUnit({"chUS", 20.11684023368047}, CsHandler::Metre, CsHandler::Foot);
    EXPECT_EQ(unit.name, "ftUS");
    EXPECT_DOUBLE_EQ(unit.factor, 0.30480060960121924);
    unit = CsHandler::readableUnit({"m", 1}, CsHandler::Centimetre, CsHandler::Inch);
    EXPECT_EQ(unit.name, "cm");
    EXPECT_DOUBLE_EQ(unit.factor, 0.01);
    factor = -1;
    unit = CsHandler::readableUnit({"GLM", 1.0000135965}, CsHandler::Centimetre, CsHandler::Inch, &factor);
    EXPECT_EQ(unit.name, "GLM");
    EXPECT_EQ(factor, -1);
}
