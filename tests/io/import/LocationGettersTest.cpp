#include "io/import/LocationGetters.h"

#include "crs/CsHandler.h"
#include "io/import/GenericGcpImporter.h"
#include "tests/crs/CrsTestSupport.h"
#include "tests/io/import/ImportTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <stdexcept>
#include <vector>

using korvenda::test::assignColumns;
using korvenda::test::columnType;
using korvenda::test::epsg;
using T = GenericGcpImporter;

namespace {

struct Read
{
    bool ok = false;
    double x = 0.0, y = 0.0, z = 0.0;
};

Read readWith(const ImportLocation::Getter &getter, const QString &line)
{
    Read r;
    r.ok = getter(line.split(QLatin1Char(';')), r.x, r.y, r.z);
    return r;
}

} // namespace

TEST(LocationGetters, UnconvertedReadersTable)
{
    const double nan = std::nan("");
    const struct
    {
        const char *name;
        std::initializer_list<T::GcpColumnType> types;
        QString line;
        bool ok;
        double x, y, z;
    } cases[] = {
        {"westing and southing flip signs", {T::WESTING, T::SOUTHING, T::ELEVATION}, "100;250;5", true, -100, -250, 5},
        {"planar order", {T::ELEVATION, T::NORTHING, T::EASTING}, "5;2;1", true, 1, 2, 5},
        {"north pole", {T::LAT, T::LON, T::ALT}, "90;200;1", true, 200, 90, 1},
        {"south pole", {T::LAT, T::LON, T::ALT}, "-90;0;0", true, 0, -90, 0},
        {"beyond the pole", {T::LAT, T::LON, T::ALT}, "90.0001;0;0", false, nan, nan, nan},
        {"white space and exponent", {T::X, T::Y, T::Z}, " 12.5 ;1e3;-0", true, 12.5, 1000, 0},
        {"decimal comma", {T::X, T::Y, T::Z}, "1,5;2;3", false, nan, nan, nan},
        {"group separator", {T::X, T::Y, T::Z}, "1,000.5;2;3", false, nan, nan, nan},
        {"empty cell", {T::X, T::Y, T::Z}, ";2;3", false, nan, nan, nan},
        {"too few cells", {T::X, T::Y, T::Z}, "1;2", false, nan, nan, nan},
        {"Cartesian before geographic", {T::X, T::Y, T::Z, T::LAT, T::LON, T::ALT}, "1;2;3;10;20;30", true, 1, 2, 3},
        {"easting wins over westing", {T::EASTING, T::NORTHING, T::ELEVATION, T::WESTING}, "7;8;9;6", true, 7, 8, 9},
    };
    for (const auto &c : cases) {
        GenericGcpImporter importer(nullptr);
        assignColumns(importer, c.types);
        const Read r = readWith(importer.getLocationGetter(HolmvarenCRS::Operation(), nullptr, true), c.line);
        EXPECT_EQ(r.ok, c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(r.x, c.x) << c.name;
            EXPECT_EQ(r.y, c.y) << c.name;
            EXPECT_EQ(r.z, c.z) << c.name;
        }
    }
}

TEST(LocationGetters, NoCompleteGroupHasNoGetter)
{
    GenericGcpImporter importer(nullptr);
    assignColumns(importer, {T::NAME, T::X, T::Y, T::LAT, T::LON});
    EXPECT_THROW(importer.getLocationGetter(HolmvarenCRS::Operation(), nullptr, true), std::runtime_error);
    EXPECT_FALSE(ImportLocation::makeGetter(importer, T::locationColumns(), HolmvarenCRS::Operation(), nullptr, true));
}

TEST(LocationGetters, AcceptanceFollowsGroupsAndSettings)
{
    const auto geographicToUtm = [](GenericGcpImporter &importer) {
        const auto operations = HolmvarenCRS::Operation::list(epsg("4326"), epsg("32633"),
                                                              HolmvarenCRS::Operation::ListContext());
        ASSERT_FALSE(operations.empty());
        importer.setFixedOperationSettings(operations.front(), epsg("32633"));
    };
    const auto local = [](GenericGcpImporter &importer) { importer.setLocalCsSettings(CsHandler::defaultHandler()); };
    const auto none = [](GenericGcpImporter &) {};
    const struct
    {
        const char *name;
        std::initializer_list<T::GcpColumnType> types;
        std::function<void(GenericGcpImporter &)> settings;
        bool acceptable;
    } cases[] = {
        {"Cartesian, local", {T::X, T::Y, T::Z}, local, true},
        {"planar, local", {T::EASTING, T::SOUTHING, T::ELEVATION}, local, true},
        {"geographic, local", {T::LAT, T::LON, T::ALT}, local, false},
        {"geographic, no settings", {T::LAT, T::LON, T::ALT}, none, false},
        {"Cartesian, no settings", {T::X, T::Y, T::Z}, none, true},
        {"geographic, geographic source", {T::LAT, T::LON, T::ALT}, geographicToUtm, true},
        {"Cartesian, geographic source", {T::X, T::Y, T::Z}, geographicToUtm, false},
        {"two groups", {T::X, T::Y, T::Z, T::LAT, T::LON, T::ALT}, geographicToUtm, false},
        {"Cartesian and one easting", {T::X, T::Y, T::Z, T::EASTING}, local, false},
        {"easting and westing", {T::EASTING, T::WESTING, T::NORTHING, T::ELEVATION}, local, false},
        {"incomplete Cartesian", {T::X, T::Y}, local, false},
        {"planar without elevation", {T::EASTING, T::NORTHING}, local, false},
    };
    for (const auto &c : cases) {
        GenericGcpImporter importer(nullptr);
        c.settings(importer);
        assignColumns(importer, c.types);
        EXPECT_EQ(ImportLocation::isAcceptable(importer, importer, T::locationColumns()), c.acceptable) << c.name;
    }
}

TEST(LocationGetters, LocalHandlerConvertsUnits)
{
    GenericGcpImporter importer(nullptr);
    assignColumns(importer, {T::EASTING, T::NORTHING, T::ELEVATION});
    const double foot = 0.3048;
    const auto handler = std::make_shared<CsHandler>(CsHandler(QStringLiteral("ft"), foot).normalized());
    const Read r = readWith(importer.getLocationGetter(HolmvarenCRS::Operation(), handler, false), "10;20;-30");
    ASSERT_TRUE(r.ok);
    EXPECT_DOUBLE_EQ(r.x, 10 * foot);
    EXPECT_DOUBLE_EQ(r.y, 20 * foot);
    EXPECT_DOUBLE_EQ(r.z, -30 * foot);
}

TEST(LocationGetters, RadiansFixedCellsAndVectorMembers)
{
    // Any QVariant can serve as a column type; plain numbers keep this generic.
    GenericGcpImporter importer(nullptr);
    importer.clearColumnTypes();
    importer.setColumnType(0, QVariant(101));
    importer.setColumnType(1, QVariant(102));
    importer.setColumnType(2, QVariant(103));
    ImportLocation::Columns columns;
    columns.latRadians = QVariant(101);
    columns.lonRadians = QVariant(102);
    columns.alt = QVariant(103);
    const auto radians = ImportLocation::makeGetter(importer, columns, HolmvarenCRS::Operation(), nullptr, true);
    ASSERT_TRUE(radians);
    Read r = readWith(radians, QStringLiteral("%1;%2;4").arg(M_PI / 4, 0, 'g', 17).arg(-M_PI / 2, 0, 'g', 17));
    ASSERT_TRUE(r.ok);
    EXPECT_NEAR(r.x, -90.0, 1e-12);
    EXPECT_NEAR(r.y, 45.0, 1e-12);
    EXPECT_FALSE(readWith(radians, "1.6;0;0").ok); // 91.7 degrees of latitude

    const auto fixed = ImportLocation::makeFixedCellsGetter(2, 3, 4, HolmvarenCRS::Operation(), nullptr, true);
    r = readWith(fixed, "a;b;1;2;3");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.x, 1.0);
    EXPECT_EQ(r.z, 3.0);
    EXPECT_FALSE(readWith(fixed, "a;b;1;2").ok);

    const auto vector = ImportLocation::toVectorGetter(fixed);
    Eigen::Vector3d position;
    ASSERT_TRUE(vector(QStringList{"", "", "4", "5", "6"}, position));
    EXPECT_EQ(position, Eigen::Vector3d(4, 5, 6));
    EXPECT_FALSE(ImportLocation::toVectorGetter(ImportLocation::Getter()));
}
