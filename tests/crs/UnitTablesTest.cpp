#include "crs/UnitTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

QString linearSymbol(double factor)
{
    const auto *entry = findLinearUnit(factor);
    return entry ? entry->symbol : QStringLiteral("<none>");
}

QString angularSymbol(double factor)
{
    const auto *entry = findAngularUnit(factor);
    return entry ? entry->symbol : QStringLiteral("<none>");
}

} // namespace

TEST(UnitTables, Sizes)
{
    EXPECT_EQ(linearUnitTable().size(), 47u);
    EXPECT_EQ(angularUnitTable().size(), 10u);
    EXPECT_EQ(linearUnitTable().front().name, "metre");
    EXPECT_EQ(linearUnitTable().back().symbol, "lkSe(T)");
}

TEST(UnitTables, LinearLookUp)
{
    EXPECT_EQ(findLinearUnit(1)->name, "metre");
    EXPECT_EQ(linearSymbol(1), "m");
    EXPECT_EQ(linearSymbol(0.3048), "ft");
    EXPECT_EQ(linearSymbol(1200.0 / 3937.0), "ftUS");
    EXPECT_EQ(linearSymbol(0.3048 * (1 + 1e-13)), "ft");
    EXPECT_EQ(linearSymbol(0.3048 * (1 + 1e-11)), "<none>");
    EXPECT_EQ(linearSymbol(0.9143984146160287), "ydSe");
    EXPECT_EQ(linearSymbol(0.3047994715386762), "ftSe");
    EXPECT_EQ(linearSymbol(0), "<none>");
    EXPECT_EQ(linearSymbol(std::numeric_limits<double>::quiet_NaN()), "<none>");
}

TEST(UnitTables, AngularLookUp)
{
    EXPECT_EQ(angularSymbol(M_PI / 180), "deg");
    EXPECT_EQ(angularSymbol(1e-6), QString::fromUtf8("\xC2\xB5rad"));
    EXPECT_EQ(angularSymbol(1), "rad");
    EXPECT_EQ(angularSymbol(M_PI / 200), "gr");
    EXPECT_EQ(angularSymbol(0), "<none>");
}
