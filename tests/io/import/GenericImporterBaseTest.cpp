#include "io/import/GenericImporterBase.h"

#include "camera/ExifMetadata.h"
#include "crs/HolmvarenCRSDatabase.h"
#include "io/import/GenericGcpImporter.h"
#include "tests/crs/CrsTestSupport.h"
#include "tests/io/import/ImportTestSupport.h"

#include <QDir>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <string>

using korvenda::test::columnType;
using korvenda::test::epsg;
using korvenda::test::TempDir;
using korvenda::test::writeTextFile;
using Operation = HolmvarenCRS::Operation;
using ListContext = HolmvarenCRS::Operation::ListContext;
using Group = HolmvarenCRS::UTMZone::Group;
using T = GenericGcpImporter;

namespace {

const QString egm08Grid = QStringLiteral("us_nga_egm08_25.tif");
const QString egm96Grid = QStringLiteral("us_nga_egm96_15.tif"); // found as egm96_15.gtx

// The key of the tr_exception that call throws; "" when it throws none.
std::string keyThrownBy(const std::function<void()> &call)
{
    try {
        call();
    } catch (const tr_exception &e) {
        return e.key();
    }
    return std::string();
}

// Every candidate, missing grids included.
std::vector<Operation> allOperations(const HolmvarenCRS &source, const HolmvarenCRS &target)
{
    ListContext context;
    context.setIgnoreGridAvailability(true);
    return Operation::list(source, target, context);
}

// The first candidate that needs the grid, or the empty operation.
Operation operationNeeding(const std::vector<Operation> &operations, const QString &grid)
{
    for (const auto &operation : operations)
        for (const auto &g : operation.grids())
            if (g.name() == grid)
                return operation;
    return Operation();
}

bool isInstalled(const QString &grid)
{
    return !HolmvarenCRS::Database::findDataFile(grid.toUtf8().constData()).empty();
}

// A GCP importer over name;latitude;longitude;height lines.
struct GeographicGcpFile
{
    explicit GeographicGcpFile(const std::vector<korvenda::test::GeographicPoint> &points)
        : importer(&priors)
    {
        QString text;
        for (const auto &p : points)
            text += QStringLiteral("%1;%2;%3;%4\n")
                        .arg(p.name)
                        .arg(p.latitude, 0, 'g', 17)
                        .arg(p.longitude, 0, 'g', 17)
                        .arg(p.height, 0, 'g', 17);
        importer.setFileName(writeTextFile(dir, "points.txt", text));
        importer.setColumnType(0, columnType(T::NAME));
        importer.setColumnType(1, columnType(T::LAT));
        importer.setColumnType(2, columnType(T::LON));
        importer.setColumnType(3, columnType(T::ALT));
    }

    TempDir dir;
    std::vector<T::Prior> priors;
    GenericGcpImporter importer;
};

const GenericImporterBase::AreaCollector noPositions = [](HolmvarenCRS::Area::Builder &) { return false; };

} // namespace

TEST(GenericImporterBase, WithoutSettingsNothingIsImported)
{
    TempDir dir;
    std::vector<T::Prior> priors;
    GenericGcpImporter importer(&priors);
    importer.setFileName(writeTextFile(dir, "p.txt", "a;1;2;3\n"));
    importer.setColumnType(0, columnType(T::NAME));
    importer.setColumnType(1, columnType(T::X));
    importer.setColumnType(2, columnType(T::Y));
    importer.setColumnType(3, columnType(T::Z));
    ASSERT_TRUE(importer.canImport());
    bool called = false;
    const auto handlers = importer.resolveOperation([&called](HolmvarenCRS::Area::Builder &) { return called = true; });
    EXPECT_FALSE(called);
    EXPECT_FALSE(handlers.operation.isValid());
    EXPECT_FALSE(handlers.csHandler);
    HolmvarenCRS crs = epsg("32633");
    EXPECT_EQ(runImporter(importer, &crs), DsvImporter::Error);
    EXPECT_TRUE(priors.empty());
    EXPECT_EQ(crs.code(), "32633"); // untouched
}

TEST(GenericImporterBase, LocalSettingsGiveOnlyAHandler)
{
    TempDir dir;
    std::vector<T::Prior> priors;
    GenericGcpImporter importer(&priors);
    QSignalSpy changed(&importer, &GenericGcpImporter::projectionsChanged);
    importer.setFileName(writeTextFile(dir, "p.txt", "a 1 2 3\n"));
    importer.resetToDefaults(HolmvarenCRS());
    importer.setFixedOperationSettings(allOperations(epsg("4979"), HolmvarenCRS::compound(epsg("32633"), epsg("5773")))
                                           .front(),
                                       epsg("32633"));
    EXPECT_EQ(importer.grids().size(), 1u); // a fixed operation lists its grids at once
    importer.setLocalCsSettings(CsHandler(QStringLiteral("ft"), 0.3048));
    EXPECT_EQ(changed.count(), 2);
    EXPECT_TRUE(importer.grids().empty());
    EXPECT_TRUE(importer.hasLocalCsSettings());
    EXPECT_FALSE(importer.hasSourceCrs());

    HolmvarenCRS crs = epsg("32633");
    EXPECT_EQ(runImporter(importer, &crs), DsvImporter::Success);
    EXPECT_FALSE(crs.isValid());
    ASSERT_EQ(priors.size(), 1u);
    EXPECT_DOUBLE_EQ(priors[0].position.x(), 0.3048);
    EXPECT_DOUBLE_EQ(priors[0].position.z(), 3 * 0.3048);
}

TEST(GenericImporterBase, FixedSettingsAreCheckedInOrder)
{
    const HolmvarenCRS target = HolmvarenCRS::compound(epsg("32633"), epsg("3855"));
    const Operation needsGrid = operationNeeding(allOperations(epsg("4979"), target), egm08Grid);
    if (!needsGrid.isValid() || isInstalled(egm08Grid))
        GTEST_SKIP() << "no operation with a missing EGM2008 grid in this PROJ installation";
    const Operation plain = allOperations(epsg("4326"), epsg("32633")).front();

    GenericGcpImporter importer(nullptr);
    importer.setFixedOperationSettings(Operation(), target);
    EXPECT_FALSE(importer.isFixedOperationValid());
    EXPECT_EQ(keyThrownBy([&] { importer.resolveOperation(noPositions); }), "invalid_operation");

    // The grid check comes before the target check, and the list is replaced first.
    importer.setFixedOperationSettings(needsGrid, HolmvarenCRS());
    try {
        importer.resolveOperation(noPositions);
        ADD_FAILURE() << "missing grid not reported";
    } catch (const GenericImporterBase::MissingGridFileException &e) {
        EXPECT_STREQ(e.key(), "missing_grid_file");
        EXPECT_STREQ(e.context(), "GenericImporterBase");
        EXPECT_EQ(e.translated(), "At least one missing grid file");
        EXPECT_TRUE(e.missingGrids().contains(egm08Grid));
    }
    ASSERT_FALSE(importer.grids().empty());

    importer.setFixedOperationSettings(plain, HolmvarenCRS());
    EXPECT_EQ(keyThrownBy([&] { importer.resolveOperation(noPositions); }), "invalid_target_crs");
    EXPECT_TRUE(importer.grids().empty());
}

TEST(GenericImporterBase, AutodetectionFailures)
{
    GenericGcpImporter importer(nullptr);
    const Group wgs84(QStringLiteral("WGS 84"), HolmvarenCRS());
    const Group etrs89(QStringLiteral("ETRS89"), HolmvarenCRS());
    const auto sydney = [](HolmvarenCRS::Area::Builder &builder) {
        builder.add({151.2, -33.9, 0.0, 0.0});
        return true;
    };

    importer.setOperationAutodetectionSettings(HolmvarenCRS(), epsg("32633"), ListContext(), {});
    EXPECT_EQ(keyThrownBy([&] { importer.resolveOperation(noPositions); }), "missing_source_crs");
    importer.setOperationAutodetectionSettings(epsg("4326"), HolmvarenCRS(), ListContext(), {});
    EXPECT_EQ(keyThrownBy([&] { importer.resolveOperation(noPositions); }), "missing_target_crs");
    importer.setUtmZoneAutodetectionSettings(epsg("4326"), wgs84, ListContext(), {});
    EXPECT_EQ(keyThrownBy([&] { importer.resolveOperation(noPositions); }), "area_detection_empty_result");
    importer.setUtmZoneAutodetectionSettings(epsg("4326"), etrs89, ListContext(), {});
    EXPECT_EQ(keyThrownBy([&] { importer.resolveOperation(sydney); }), "utm_zone_not_found");
    importer.setOperationAutodetectionSettings(epsg("4326"), epsg("32633"), ListContext(), {"no_such_grid.tif"});
    EXPECT_EQ(keyThrownBy([&] { importer.resolveOperation(noPositions); }), "no_operations_after_filter");

    // Operation autodetection without positions searches without an area.
    importer.setOperationAutodetectionSettings(epsg("4326"), epsg("32633"), ListContext(), {});
    const auto handlers = importer.resolveOperation(noPositions);
    EXPECT_TRUE(handlers.operation.isValid());
    EXPECT_EQ(handlers.targetCrs.code(), "32633");
    ASSERT_TRUE(handlers.csHandler);
}

TEST(GenericImporterBase, GridFilterChoosesTheOperationUsingItsGrids)
{
    const HolmvarenCRS target = HolmvarenCRS::compound(epsg("32633"), epsg("5773"));
    GenericGcpImporter importer(nullptr);
    importer.setOperationAutodetectionSettings(epsg("4979"), target, ListContext(), {egm96Grid});
    const auto handlers = importer.resolveOperation(noPositions);
    ASSERT_TRUE(handlers.operation.isValid());
    ASSERT_EQ(importer.grids().size(), 1u);
    EXPECT_EQ(importer.grids().front().name(), egm96Grid);
    EXPECT_TRUE(importer.refreshGrids().front().isAvailable());

    // A candidate that needs a missing grid is still chosen, and reported.
    if (isInstalled(egm08Grid))
        return;
    importer.setOperationAutodetectionSettings(epsg("4979"), HolmvarenCRS::compound(epsg("32633"), epsg("3855")),
                                               ListContext(), {});
    EXPECT_THROW(importer.resolveOperation(noPositions), GenericImporterBase::MissingGridFileException);
    ASSERT_FALSE(importer.grids().empty());
    EXPECT_EQ(importer.grids().front().name(), egm08Grid);
}

TEST(GenericImporterBase, QueriesFollowTheSettings)
{
    GenericGcpImporter importer(nullptr);
    EXPECT_FALSE(importer.hasTargetCrs());
    EXPECT_TRUE(importer.isFixedOperationValid());

    importer.setUtmZoneAutodetectionSettings(epsg("4326"), Group(QStringLiteral("WGS 84"), HolmvarenCRS()),
                                             ListContext(), {});
    EXPECT_TRUE(importer.isSourceGeographic());
    EXPECT_FALSE(importer.targetCrs().isValid());
    EXPECT_TRUE(importer.hasTargetCrs());
    EXPECT_TRUE(importer.isTargetProjected());
    EXPECT_FALSE(importer.isTargetGeographic());

    importer.setUtmZoneAutodetectionSettings(epsg("4326"), Group(QStringLiteral("nothing"), HolmvarenCRS()),
                                             ListContext(), {});
    EXPECT_FALSE(importer.hasTargetCrs());
    EXPECT_FALSE(importer.isTargetProjected());

    importer.setFixedOperationSettings(allOperations(epsg("32633"), epsg("4326")).front(), epsg("4326"));
    EXPECT_TRUE(importer.isSourceProjected());
    EXPECT_EQ(importer.sourceCrs().code(), "32633");
    EXPECT_TRUE(importer.isTargetGeographic());
    EXPECT_FALSE(importer.isTargetProjected());
}

TEST(GenericImporterBase, UtmZoneIsDetectedFromTheData)
{
    const auto berlin = korvenda::test::berlinControlPoints();
    if (berlin.empty())
        GTEST_SKIP() << "shared test data missing: photos/berlin/ground_control_points.json";
    KORVENDA_SHARED_DATA_OR_SKIP(brighton, "photos/brighton_beach/images");

    std::vector<korvenda::test::GeographicPoint> photos;
    for (const QString &name : QDir(brighton).entryList({"*.JPG"}, QDir::Files, QDir::Name)) {
        bool ok = false;
        const ExifMetadata exif = readExifMetadata(QDir(brighton).filePath(name), &ok);
        if (ok && exif.hasLatLon() && exif.hasAltitude())
            photos.push_back({name, exif.latitude, exif.longitude, exif.altitude});
    }
    ASSERT_FALSE(photos.empty());

    const struct
    {
        const char *name;
        const std::vector<korvenda::test::GeographicPoint> &points;
        const char *zone;
    } cases[] = {{"Berlin control points", berlin, "32633"}, {"Brighton Beach photos", photos, "32615"}};
    for (const auto &c : cases) {
        GeographicGcpFile file(c.points);
        file.importer.setUtmZoneAutodetectionSettings(epsg("4979"), Group(QStringLiteral("WGS 84"), HolmvarenCRS()),
                                                      ListContext(), {});
        ASSERT_TRUE(file.importer.canImport()) << c.name;
        HolmvarenCRS crs;
        EXPECT_EQ(runImporter(file.importer, &crs), DsvImporter::Success) << c.name;
        EXPECT_EQ(crs.code(), c.zone) << c.name;
        EXPECT_EQ(file.priors.size(), c.points.size()) << c.name;
    }
}

TEST(GenericImporterBase, MissingGridIsReportedUntilItIsInstalled)
{
    KORVENDA_TOOL_OR_SKIP(gdalTranslate, "gdal_translate");
    const auto points = korvenda::test::berlinControlPoints();
    if (points.empty())
        GTEST_SKIP() << "shared test data missing: photos/berlin/ground_control_points.json";
    const HolmvarenCRS target = HolmvarenCRS::compound(epsg("32633"), epsg("3855"));
    const Operation operation = operationNeeding(allOperations(epsg("4979"), target), egm08Grid);
    if (!operation.isValid() || isInstalled(egm08Grid))
        GTEST_SKIP() << "no operation with a missing EGM2008 grid in this PROJ installation";

    GeographicGcpFile file(points);
    file.importer.setFixedOperationSettings(operation, target);
    HolmvarenCRS crs = epsg("4326");
    try {
        runImporter(file.importer, &crs);
        ADD_FAILURE() << "missing grid not reported";
    } catch (const GenericImporterBase::MissingGridFileException &e) {
        EXPECT_EQ(e.missingGrids(), QStringList{egm08Grid});
    }
    EXPECT_TRUE(file.priors.empty());
    EXPECT_EQ(crs.code(), "4326");
    ASSERT_EQ(file.importer.grids().size(), 1u);
    EXPECT_FALSE(file.importer.refreshGrids().front().isAvailable());

    // A stand-in geoid of 40 m over Berlin, under the grid's name in a search path.
    TempDir downloads;
    const QString ascii = writeTextFile(downloads, "geoid.asc",
                                        "ncols 4\nnrows 4\nxllcorner 12\nyllcorner 51\ncellsize 1\n"
                                        "40 40 40 40\n40 40 40 40\n40 40 40 40\n40 40 40 40\n");
    ASSERT_EQ(korvenda::test::runTool(gdalTranslate, {"-q", "-of", "GTiff", "-ot", "Float32", "-a_srs", "EPSG:4326",
                                                      ascii, downloads.filePath(egm08Grid)}),
              0);
    HolmvarenCRS::Database::addSearchPath(downloads.path());
    HolmvarenCRS::Database::reload();
    EXPECT_TRUE(file.importer.refreshGrids().front().isAvailable());

    EXPECT_EQ(runImporter(file.importer, &crs), DsvImporter::Success);
    ASSERT_EQ(file.priors.size(), points.size());
    for (std::size_t i = 0; i < points.size(); ++i)
        EXPECT_NEAR(file.priors[i].position.z(), points[i].height - 40.0, 1e-6) << i;
    HolmvarenCRS::Database::reload();
}
