#include "io/raster/RasterFormats.h"
#include "io/registry/FormatRegistry.h"
#include "tests/io/raster/RasterTestSupport.h"

#include "crs/CsHandler.h"
#include "crs/FbLoader.h"
#include "model/HolmvarenMeshCloud.h"
#include "model/LoadSaveCalls.h"

#include <QFile>
#include <QFileInfo>

#include <geokeys.h>
#include <geotiffio.h>
#include <tiffio.h>
#include <xtiffio.h>

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

using korvenda::test::TempDir;
using raster_test::gdalInfo;
using raster_test::geoTransform;
using Dem = TIFLoadSaveFormat<HolmvarenMesh>;
constexpr double Missing = -std::numeric_limits<double>::infinity();

// 3 columns, 2 rows, cell 0.5 m, corner (1000, 2000, 100); row 0 is the southern row.
std::shared_ptr<HolmvarenMeshCloud> smallModel()
{
    auto dsm = std::make_shared<HolmvarenMeshCloud>();
    dsm->setGridCellSize(0.5f);
    dsm->setOrigin(Origin{1000.0, 2000.0, 100.0});
    dsm->heightGrid().resize(2, 3);
    dsm->heightGrid() << 1.0, 2.0, 3.0, 4.0, 5.0, Missing;
    return dsm;
}

LoadSaveResult saveDem(const HolmvarenMesh &mesh, const QString &path, const CsHandler &handler)
{
    LoadSaveOptions options = makeLoadSaveOptions(path, nullptr, handler);
    return Dem().save(options, mesh);
}

LoadSaveResult loadDem(std::shared_ptr<HolmvarenMesh> &mesh, const QString &path,
                       const CsHandler &handler = CsHandler::defaultHandler())
{
    LoadSaveOptions options = makeLoadSaveOptions(path, nullptr, handler);
    return Dem().load(options, mesh);
}

class DemTiffTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { crs::loadEpsgDatabase(); }
    TempDir dir;
};

TEST_F(DemTiffTest, KnownModelTagsAndSamples)
{
    const QString path = dir.filePath("dsm.tif");
    ASSERT_FALSE(isLoadSaveError(saveDem(*smallModel(), path, CsHandler::defaultHandler())));
    TIFF *tif = XTIFFOpen(path.toUtf8().constData(), "r");
    ASSERT_NE(tif, nullptr);
    uint16_t count = 0;
    double *values = nullptr;
    ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_GEOTIEPOINTS, &count, &values));
    ASSERT_EQ(count, 6);
    const std::vector<double> tie(values, values + 6);
    EXPECT_EQ(tie, (std::vector<double>{0, 0, 0, 1000, 2001, 100}));
    ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_GEOPIXELSCALE, &count, &values));
    EXPECT_EQ(std::vector<double>(values, values + 3), (std::vector<double>{0.5, 0.5, 1.0}));
    uint32_t rowsPerStrip = 0;
    TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    EXPECT_EQ(rowsPerStrip, 12u);
    float line[3] = {};
    ASSERT_GE(TIFFReadScanline(tif, line, 0, 0), 0);
    EXPECT_EQ(line[0], 104.0f); // the northern row first
    EXPECT_EQ(line[2], -2.0e38f);
    GTIF *gtif = GTIFNew(tif);
    unsigned short unit = 0;
    EXPECT_EQ(GTIFKeyGet(gtif, ProjLinearUnitsGeoKey, &unit, 0, 1), 1);
    EXPECT_EQ(unit, 9001);
    GTIFFree(gtif);
    XTIFFClose(tif);
}

TEST_F(DemTiffTest, GdalReadsWhatWeWrite)
{
    KORVENDA_TOOL_OR_SKIP(gdalinfo, "gdalinfo");
    const QString path = dir.filePath("dsm.tif");
    ASSERT_FALSE(isLoadSaveError(saveDem(*smallModel(), path, CsHandler::defaultHandler())));
    const QJsonObject info = gdalInfo(gdalinfo, path);
    EXPECT_EQ(info.value("size").toArray().at(0).toInt(), 3);
    EXPECT_EQ(info.value("size").toArray().at(1).toInt(), 2);
    EXPECT_EQ(geoTransform(info), (std::vector<double>{1000, 0.5, 0, 2001, 0, -0.5}));
    const QJsonObject band = info.value("bands").toArray().at(0).toObject();
    EXPECT_EQ(band.value("type").toString(), QStringLiteral("Float32"));
    EXPECT_DOUBLE_EQ(band.value("noDataValue").toDouble(), -2.0e38);
}

TEST_F(DemTiffTest, RoundTripRebuildsTheSurface)
{
    const QString path = dir.filePath("dsm.tif");
    ASSERT_FALSE(isLoadSaveError(saveDem(*smallModel(), path, CsHandler::defaultHandler())));
    std::shared_ptr<HolmvarenMesh> mesh;
    ASSERT_FALSE(isLoadSaveError(loadDem(mesh, path)));
    auto dsm = std::dynamic_pointer_cast<HolmvarenMeshCloud>(mesh);
    ASSERT_TRUE(dsm);
    EXPECT_EQ(dsm->gridCellSize(), 0.5f);
    EXPECT_EQ(dsm->origin(), (Origin{1000.0, 2000.0, 100.0}));
    EXPECT_EQ(dsm->heightGrid()(0, 0), 1.0);
    EXPECT_EQ(dsm->heightGrid()(1, 1), 5.0);
    EXPECT_EQ(dsm->heightGrid()(1, 2), Missing);
    // Three squares' worth of triangles minus the missing corner: 2 + 1.
    EXPECT_EQ(dsm->triangles().size(), 3u);
    EXPECT_EQ(dsm->points()->size(), 5u);
    std::uint8_t darkest = 255, brightest = 0;
    for (const PointXYZRGBL &p : *dsm->points()) {
        EXPECT_TRUE(std::isfinite(p.z));
        darkest = std::min(darkest, p.red);
        brightest = std::max(brightest, p.red);
    }
    EXPECT_EQ(darkest, 0);
    EXPECT_EQ(brightest, 255);
}

TEST_F(DemTiffTest, FeetOnBothSides)
{
    const QString path = dir.filePath("feet.tif");
    const CsHandler feet(QStringLiteral("ft"), 0.3048);
    ASSERT_FALSE(isLoadSaveError(saveDem(*smallModel(), path, feet)));
    std::shared_ptr<HolmvarenMesh> mesh;
    ASSERT_FALSE(isLoadSaveError(loadDem(mesh, path)));
    auto dsm = std::dynamic_pointer_cast<HolmvarenMeshCloud>(mesh);
    ASSERT_TRUE(dsm);
    EXPECT_NEAR(dsm->gridCellSize(), 0.5, 1e-6);
    EXPECT_NEAR(dsm->origin().x, 1000.0, 1e-6);
    EXPECT_NEAR(dsm->origin().z, 100.0, 1e-6);
    EXPECT_NEAR(dsm->heightGrid()(1, 1), 5.0, 1e-4);
}

TEST_F(DemTiffTest, NotASurfaceModelIsRefused)
{
    const QString path = dir.filePath("mesh.tif");
    const LoadSaveResult result = saveDem(HolmvarenMesh(), path, CsHandler::defaultHandler());
    ASSERT_TRUE(isLoadSaveError(result));
    EXPECT_EQ(result.messages.join(' '), QStringLiteral("Error saving TIFF mesh - write failed"));
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(DemTiffTest, EmptyGridIsRefusedAndTheOldFileKept)
{
    const QString path = dir.filePath("dsm.tif");
    ASSERT_FALSE(isLoadSaveError(saveDem(*smallModel(), path, CsHandler::defaultHandler())));
    QFile before(path);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray bytes = before.readAll();
    before.close();

    auto empty = smallModel();
    empty->heightGrid().resize(0, 0);
    const LoadSaveResult result = saveDem(*empty, path, CsHandler::defaultHandler());
    ASSERT_TRUE(isLoadSaveError(result));
    EXPECT_EQ(result.messages.join(' '), QStringLiteral("Error saving TIFF mesh - write failed"));
    QFile after(path);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), bytes);
}

TEST_F(DemTiffTest, PeerRasters)
{
    KORVENDA_TOOL_OR_SKIP(translate, "gdal_translate");
    KORVENDA_TOOL_OR_SKIP(gdalinfo, "gdalinfo");
    KORVENDA_SHARED_DATA_OR_SKIP(floats, "raster/rasterio/tests/data/float_raster_with_nodata.tif");
    std::shared_ptr<HolmvarenMesh> mesh;
    ASSERT_FALSE(isLoadSaveError(loadDem(mesh, floats)));
    auto dsm = std::dynamic_pointer_cast<HolmvarenMeshCloud>(mesh);
    ASSERT_TRUE(dsm);
    const std::vector<double> gt = geoTransform(gdalInfo(gdalinfo, floats));
    EXPECT_EQ(dsm->heightGrid().rows(), 12);
    EXPECT_EQ(dsm->heightGrid().cols(), 13);
    EXPECT_NEAR(dsm->origin().x, gt[0], 1e-6);
    EXPECT_NEAR(dsm->origin().y + 12 * 500.0, gt[3], 1e-6);
    EXPECT_EQ(dsm->gridCellSize(), 500.0f);
    int missing = 0;
    for (Eigen::Index i = 0; i < dsm->heightGrid().size(); ++i)
        missing += dsm->heightGrid().data()[i] == Missing;
    EXPECT_GT(missing, 0);
    EXPECT_LT(missing, 13 * 12);

    // A 16-bit raster with a tie point at (0, 0) and no GDAL_NODATA: every sample counts.
    KORVENDA_SHARED_DATA_OR_SKIP(bytes, "raster/pdal/byte.tif");
    const QString zero = dir.filePath("zero.tif");
    ASSERT_EQ(korvenda::test::runTool(translate, {"-q", "-ot", "UInt16", "-a_ullr", "0", "0", "20", "-20", "-a_nodata",
                                                  "none", bytes, zero}),
              0);
    ASSERT_FALSE(isLoadSaveError(loadDem(mesh, zero)));
    dsm = std::dynamic_pointer_cast<HolmvarenMeshCloud>(mesh);
    EXPECT_EQ((dsm->heightGrid().array() == Missing).count(), 0);
    EXPECT_NEAR(dsm->origin().y, -20.0, 1e-9);

    // A file that is no TIFF at all.
    korvenda::test::writeFile(dir.filePath("text.tif"), "hello");
    const LoadSaveResult bad = loadDem(mesh, dir.filePath("text.tif"));
    ASSERT_TRUE(isLoadSaveError(bad));
    EXPECT_EQ(bad.messages.join(' '), QStringLiteral("Error loading TIFF mesh - file error"));
}

TEST_F(DemTiffTest, RegistryChoosesTheDemFormat)
{
    EXPECT_TRUE(std::dynamic_pointer_cast<Dem>(meshFormatForFile(QStringLiteral("surface.TIF"))));
    EXPECT_TRUE(std::dynamic_pointer_cast<Dem>(meshFormatForFile(QStringLiteral("surface.tiff"))));
}

} // namespace
