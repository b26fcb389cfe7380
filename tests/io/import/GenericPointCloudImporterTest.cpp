#include "io/import/GenericPointCloudImporter.h"

#include "core/LocaleGuard.h"
#include "io/import/PointCloudColumnPresets.h"
#include "tests/core/CommaLocale.h"
#include "tests/crs/CrsTestSupport.h"
#include "tests/io/import/ImportTestSupport.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <initializer_list>

using korvenda::test::assignColumns;
using korvenda::test::columnType;
using korvenda::test::epsg;
using korvenda::test::TempDir;
using korvenda::test::writeTextFile;
using T = GenericPointCloudImporter;

namespace {

// One import of text with the given columns under local settings.
struct LocalImport
{
    LocalImport(const QString &text, std::initializer_list<T::PointCloudColumnType> types,
                const QVariant &delimiter = QStringLiteral(";"))
        : cloud(std::make_shared<HolmvarenPointCloud>())
        , importer(cloud)
    {
        importer.setFileName(writeTextFile(dir, "cloud.txt", text));
        importer.setDelimiter(delimiter);
        assignColumns(importer, types);
        importer.setLocalCsSettings(CsHandler::defaultHandler());
        status = runImporter(importer, nullptr);
    }

    TempDir dir;
    HolmvarenPointCloud::Ptr cloud;
    GenericPointCloudImporter importer;
    DsvImporter::ImportStatus status = DsvImporter::Empty;
};

Eigen::Vector3d positionOf(const HolmvarenPointCloud &cloud, std::size_t i)
{
    const auto &p = cloud.point(i);
    return Eigen::Vector3d(cloud.origin().x + p.x, cloud.origin().y + p.y, cloud.origin().z + p.z);
}

} // namespace

TEST(GenericPointCloudImporter, ReadsThePtsSample)
{
    KORVENDA_SHARED_DATA_OR_SKIP(path, "pointclouds/misc/pts/autzen.pts");
    auto cloud = std::make_shared<HolmvarenPointCloud>();
    GenericPointCloudImporter importer(cloud);
    presetPointCloudColumns(importer);
    importer.setFileName(path);
    assignColumns(importer, {T::X, T::Y, T::Z, T::INTENSITY, T::RED, T::GREEN, T::BLUE});
    importer.setLocalCsSettings(CsHandler::defaultHandler());
    ASSERT_TRUE(importer.canImport());

    // The count line has no position; every PTS intensity here is out of range but one.
    EXPECT_EQ(runImporter(importer, nullptr), DsvImporter::Success_Partial);
    ASSERT_EQ(cloud->storedCount(), 10u);
    EXPECT_EQ(cloud->origin(), (Origin{636110.300003, 849345.050003, 512.139999}));
    EXPECT_EQ(cloud->point(0).x, 0.0f);
    EXPECT_EQ(cloud->point(0).z, 0.0f);
    EXPECT_NEAR(positionOf(*cloud, 2).x(), 636125.449997, 1e-3);
    EXPECT_NEAR(positionOf(*cloud, 2).z(), 428.150009, 1e-4);
    EXPECT_EQ(cloud->point(0).red, 52);
    EXPECT_EQ(cloud->point(0).green, 70);
    EXPECT_EQ(cloud->point(0).blue, 64);
    EXPECT_EQ(cloud->point(0).alpha, 255);
    EXPECT_EQ(cloud->point(9).red, 114);
    ASSERT_TRUE(cloud->hasIntensities());
    EXPECT_EQ(cloud->intensities(), (std::vector<std::uint16_t>{0, 0, 602, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_FALSE(cloud->hasReturns());
    EXPECT_TRUE(cloud->returns().empty());
    EXPECT_FALSE(cloud->hasNormals());
}

TEST(GenericPointCloudImporter, OptionalColumnsTable)
{
    using V = Eigen::Vector3f;
    const struct
    {
        const char *name;
        QString line;
        std::initializer_list<T::PointCloudColumnType> types;
        DsvImporter::ImportStatus status;
        int red, green, blue;
        V normal;
    } cases[] = {
        {"colour", "1;2;3;10;20;30", {T::X, T::Y, T::Z, T::RED, T::GREEN, T::BLUE}, DsvImporter::Success, 10, 20, 30, V::Zero()},
        {"two colour columns", "1;2;3;10;20", {T::X, T::Y, T::Z, T::RED, T::GREEN}, DsvImporter::Success, 0, 0, 0, V::Zero()},
        {"decimal colour", "1;2;3;128.0;20;30", {T::X, T::Y, T::Z, T::RED, T::GREEN, T::BLUE}, DsvImporter::Success, 0, 0, 0, V::Zero()},
        {"colour too large", "1;2;3;256;20;30", {T::X, T::Y, T::Z, T::RED, T::GREEN, T::BLUE}, DsvImporter::Success, 0, 0, 0, V::Zero()},
        {"negative colour", "1;2;3;-1;20;30", {T::X, T::Y, T::Z, T::RED, T::GREEN, T::BLUE}, DsvImporter::Success, 0, 0, 0, V::Zero()},
        {"normal scaled", "1;2;3;0;0;2", {T::X, T::Y, T::Z, T::NORMAL_X, T::NORMAL_Y, T::NORMAL_Z}, DsvImporter::Success, 0, 0, 0, V(0, 0, 1)},
        {"zero normal", "1;2;3;0;0;0", {T::X, T::Y, T::Z, T::NORMAL_X, T::NORMAL_Y, T::NORMAL_Z}, DsvImporter::Success, 0, 0, 0, V::Zero()},
        {"unreadable normal", "1;2;3;a;0;1", {T::X, T::Y, T::Z, T::NORMAL_X, T::NORMAL_Y, T::NORMAL_Z}, DsvImporter::Success, 0, 0, 0, V::Zero()},
        {"scale ignored", "1;2;3;7", {T::X, T::Y, T::Z, T::SCALE}, DsvImporter::Success, 0, 0, 0, V::Zero()},
        {"too few cells", "1;2", {T::X, T::Y, T::Z}, DsvImporter::Error, 0, 0, 0, V::Zero()},
    };
    for (const auto &c : cases) {
        LocalImport run(c.line + "\n", c.types);
        EXPECT_EQ(run.status, c.status) << c.name;
        if (c.status == DsvImporter::Error) {
            EXPECT_EQ(run.cloud->storedCount(), 0u) << c.name;
            continue;
        }
        ASSERT_EQ(run.cloud->storedCount(), 1u) << c.name;
        const auto &p = run.cloud->point(0);
        EXPECT_EQ(p.red, c.red) << c.name;
        EXPECT_EQ(p.green, c.green) << c.name;
        EXPECT_EQ(p.blue, c.blue) << c.name;
        EXPECT_EQ(p.alpha, 255) << c.name;
        EXPECT_EQ(V(p.normalX, p.normalY, p.normalZ), c.normal) << c.name;
        EXPECT_EQ(p.w, 1.0f) << c.name;
        EXPECT_EQ(p.label, 0u) << c.name;
        EXPECT_EQ(run.cloud->hasNormals(), std::strcmp(c.name, "normal scaled") == 0
                                               || std::strcmp(c.name, "zero normal") == 0
                                               || std::strcmp(c.name, "unreadable normal") == 0)
            << c.name;
    }
}

TEST(GenericPointCloudImporter, SideListsHoldOneEntryPerPoint)
{
    LocalImport run("1;2;3;100;17;3\n"
                    "4;5;6;70000;1;1\n"
                    "7;8;9;5;x;2\n",
                    {T::X, T::Y, T::Z, T::INTENSITY, T::RETURN_INDEX, T::RETURN_COUNT});
    EXPECT_EQ(run.status, DsvImporter::Success_Partial);
    ASSERT_EQ(run.cloud->storedCount(), 3u);
    ASSERT_TRUE(run.cloud->hasIntensities());
    EXPECT_EQ(run.cloud->intensities(),
              (std::vector<std::uint16_t>{100, T::IntensityPlaceholder, 5}));
    ASSERT_TRUE(run.cloud->hasReturns());
    EXPECT_EQ(run.cloud->returns(), (std::vector<std::uint8_t>{0x13, 0x11, T::ReturnPlaceholder}));

    // Only one return column: no return list at all.
    LocalImport partial("1;2;3;1\n", {T::X, T::Y, T::Z, T::RETURN_INDEX});
    EXPECT_EQ(partial.status, DsvImporter::Success);
    EXPECT_TRUE(partial.cloud->returns().empty());
}

TEST(GenericPointCloudImporter, OriginIsTheFirstReadPoint)
{
    LocalImport run("bad;line;here\n"
                    "1000.5;2000.25;30\n"
                    "1001.5;1999.25;31\n",
                    {T::EASTING, T::NORTHING, T::ELEVATION});
    EXPECT_EQ(run.status, DsvImporter::Success_Partial);
    ASSERT_EQ(run.cloud->storedCount(), 2u);
    EXPECT_EQ(run.cloud->origin(), (Origin{1000.5, 2000.25, 30}));
    EXPECT_EQ(run.cloud->point(1).x, 1.0f);
    EXPECT_EQ(run.cloud->point(1).y, -1.0f);

    LocalImport failing("a;b;c\n;;\n", {T::X, T::Y, T::Z});
    EXPECT_EQ(failing.status, DsvImporter::Error);
    EXPECT_EQ(failing.cloud->storedCount(), 0u);
    EXPECT_EQ(failing.cloud->origin(), Origin());
}

TEST(GenericPointCloudImporter, CanImportTable)
{
    TempDir dir;
    const QString file = writeTextFile(dir, "c.txt", "1 2 3\n");
    const auto local = [](T &importer) { importer.setLocalCsSettings(CsHandler::defaultHandler()); };
    const auto none = [](T &) {};
    const struct
    {
        const char *name;
        std::initializer_list<T::PointCloudColumnType> types;
        std::function<void(T &)> settings;
        bool expected;
    } cases[] = {
        {"Cartesian", {T::X, T::Y, T::Z}, local, true},
        {"Cartesian with easting", {T::X, T::Y, T::Z, T::EASTING}, local, false},
        {"easting and westing", {T::EASTING, T::WESTING, T::NORTHING, T::ELEVATION}, local, false},
        {"X and Y only", {T::X, T::Y, T::RED}, local, false},
        {"geographic under local settings", {T::LAT, T::LON, T::ALT}, local, false},
        {"planar without settings", {T::EASTING, T::NORTHING, T::ELEVATION}, none, true},
    };
    for (const auto &c : cases) {
        HolmvarenPointCloud::Ptr cloud = std::make_shared<HolmvarenPointCloud>();
        T importer(cloud);
        importer.setFileName(file);
        importer.setDelimiter(QStringLiteral(" "));
        c.settings(importer);
        assignColumns(importer, c.types);
        EXPECT_EQ(importer.canImport(), c.expected) << c.name;
    }

    // No settings: importable, but the import reads nothing.
    HolmvarenPointCloud::Ptr cloud = std::make_shared<HolmvarenPointCloud>();
    T importer(cloud);
    importer.setFileName(file);
    importer.setDelimiter(QStringLiteral(" "));
    assignColumns(importer, {T::X, T::Y, T::Z});
    ASSERT_TRUE(importer.canImport());
    EXPECT_EQ(runImporter(importer, nullptr), DsvImporter::Error);
    EXPECT_EQ(cloud->storedCount(), 0u);

    T empty(cloud);
    assignColumns(empty, {T::X, T::Y, T::Z});
    EXPECT_FALSE(empty.canImport());
}

TEST(GenericPointCloudImporter, PresetsSetDelimiterAndColumns)
{
    HolmvarenPointCloud::Ptr cloud = std::make_shared<HolmvarenPointCloud>();
    T importer(cloud);
    importer.setColumnType(9, columnType(T::INTENSITY));
    presetKooColumns(importer);
    EXPECT_EQ(importer.delimiter().toRegularExpression().pattern(), "\\s");
    EXPECT_TRUE(importer.consecutiveDelimitersAsOne());
    EXPECT_EQ(importer.columnOfType(columnType(T::INTENSITY)), -1);
    EXPECT_EQ(importer.numberOfColumns(), 4);
    EXPECT_EQ(importer.columnType(0), columnType(T::NONE));
    EXPECT_EQ(importer.columnType(3), columnType(T::ELEVATION));

    presetPointCloudColumns(importer);
    EXPECT_EQ(importer.numberOfColumns(), 6);
    const T::PointCloudColumnType expected[] = {T::EASTING, T::NORTHING, T::ELEVATION, T::RED, T::GREEN, T::BLUE};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(importer.columnType(i), columnType(expected[i])) << i;
}

TEST(GenericPointCloudImporter, GeographicPointsGoToUtm)
{
    KORVENDA_TOOL_OR_SKIP(tool, "cs2cs");
    TempDir dir;
    HolmvarenPointCloud::Ptr cloud = std::make_shared<HolmvarenPointCloud>();
    T importer(cloud);
    importer.setFileName(writeTextFile(dir, "geo.txt", "13.4 52.5 40 255 0 0\n13.41 52.51 41 0 255 0\n"));
    presetPointCloudColumns(importer);
    assignColumns(importer, {T::LON, T::LAT, T::ALT, T::RED, T::GREEN, T::BLUE});
    importer.setUtmZoneAutodetectionSettings(epsg("4326"), HolmvarenCRS::UTMZone::Group("WGS 84", HolmvarenCRS()),
                                             HolmvarenCRS::Operation::ListContext(), {});
    ASSERT_TRUE(importer.canImport());
    HolmvarenCRS crs;
    EXPECT_EQ(runImporter(importer, &crs), DsvImporter::Success);
    EXPECT_EQ(crs.code(), "32633");
    ASSERT_EQ(cloud->storedCount(), 2u);
    const auto expected = korvenda::test::cs2cs({"-f", "%.6f", "EPSG:4326", "EPSG:32633"}, "52.51 13.41 41");
    ASSERT_GE(expected.size(), 3u);
    const Eigen::Vector3d second = positionOf(*cloud, 1);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(second[k], expected[k], 0.01) << k; // float offsets from the origin
    EXPECT_EQ(cloud->point(1).green, 255);
}

TEST(GenericPointCloudImporter, CommaLocaleGivesTheSameResult)
{
    KORVENDA_SHARED_DATA_OR_SKIP(path, "pointclouds/misc/pts/autzen.pts");
    KORVENDA_COMMA_LOCALE_OR_SKIP(comma);
    const auto importOnce = [&path] {
        auto cloud = std::make_shared<HolmvarenPointCloud>();
        T importer(cloud);
        presetPointCloudColumns(importer);
        importer.setFileName(path);
        assignColumns(importer, {T::X, T::Y, T::Z, T::INTENSITY, T::RED, T::GREEN, T::BLUE});
        importer.setLocalCsSettings(CsHandler::defaultHandler());
        EXPECT_EQ(runImporter(importer, nullptr), DsvImporter::Success_Partial);
        return cloud;
    };
    const auto reference = importOnce();

    const QLocale previous;
    LocaleGuard guard(LC_ALL, comma.c_str());
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const auto cloud = importOnce();
    QLocale::setDefault(previous);
    ASSERT_EQ(cloud->storedCount(), reference->storedCount());
    EXPECT_EQ(cloud->origin(), reference->origin());
    EXPECT_EQ(0, std::memcmp(cloud->pointsBegin(), reference->pointsBegin(),
                             reference->storedCount() * sizeof(PointXYZRGBL)));
    EXPECT_EQ(cloud->intensities(), reference->intensities());
}
