#include "io/raster/OrthophotoFiles.h"
#include "io/raster/RasterFormats.h"
#include "tests/io/raster/RasterTestSupport.h"

#include "camera/BlankImageContainer.h"
#include "camera/UncompressedImageContainer.h"
#include "crs/CsHandler.h"
#include "crs/FbLoader.h"
#include "model/DofManipulation.h"
#include "model/LoadSaveCalls.h"

#include <QFile>
#include <QFileInfo>

#include <geokeys.h>
#include <geotiffio.h>
#include <png.h>
#include <tiffio.h>
#include <xtiffio.h>

#include <cmath>
#include <cstdio>

#include <gtest/gtest.h>

namespace {

using korvenda::test::TempDir;
using raster_test::gdalInfo;
using raster_test::geoTransform;
using raster_test::pixelValues;
using Subimage = HolmvarenDOF::Subimage;
using ImageLoadSaveFormatUtils::DofExtras;

OrthophotoWorldInfo northUp(double size, double c, double f)
{
    OrthophotoWorldInfo info;
    info.scale = {size, -size};
    info.position = {c, f};
    return info;
}

QImage filled(QSize size, QRgb colour)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// Two tiles side by side, red and blue, and a semi-transparent third below
// the first, leaving a hole under the second; tile images are kept uncompressed, so pixels are exact.
HolmvarenDOF::Ptr patchwork()
{
    std::vector<Subimage> tiles;
    tiles.emplace_back(UncompressedImageContainer(filled(QSize(40, 20), qRgba(255, 0, 0, 255))), QPoint(0, 0), nullptr,
                       nullptr);
    tiles.emplace_back(UncompressedImageContainer(filled(QSize(30, 20), qRgba(0, 0, 255, 255))), QPoint(40, 0), nullptr,
                       nullptr);
    const QImage half = filled(QSize(40, 10), qRgba(200, 100, 50, 128));
    tiles.emplace_back(UncompressedImageContainer(half), QPoint(0, 20), nullptr, nullptr);
    return std::make_shared<HolmvarenDOF>(std::move(tiles), northUp(0.5, 1000.25, 2999.75), QStringLiteral("patch"));
}

LoadSaveResult save(const LoadSaveFormat<HolmvarenDOF> &format, const HolmvarenDOF &dof, const QString &path,
                    const CsHandler &handler = CsHandler::defaultHandler())
{
    LoadSaveOptions options = makeLoadSaveOptions(path, nullptr, handler);
    return format.save(options, dof);
}

class OrthophotoRasterTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { crs::loadEpsgDatabase(); }
    TempDir dir;
};

TEST_F(OrthophotoRasterTest, WrittenRastersAgreeWithGdal)
{
    KORVENDA_TOOL_OR_SKIP(gdalinfo, "gdalinfo");
    KORVENDA_TOOL_OR_SKIP(locate, "gdallocationinfo");
    const auto dof = patchwork();
    TIFLoadSaveFormat<HolmvarenDOF> tif;
    tif.extras = DofExtras::WorldFile;
    JPGLoadSaveFormat jpg;
    PNGLoadSaveFormat png;
    struct Case
    {
        const LoadSaveFormat<HolmvarenDOF> *format;
        QString name;
        QString worldFile;
        int bands;
        std::vector<int> hole;
    };
    const Case cases[] = {
        {&tif, "o.tif", "o.tfw", 4, {0, 0, 0, 0}},
        {&png, "o.png", "o.pgw", 4, {0, 0, 0, 0}},
        {&jpg, "o.jpeg", "o.jgw", 3, {255, 255, 255}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString path = dir.filePath(c.name);
        const LoadSaveResult result = save(*c.format, *dof, path);
        ASSERT_FALSE(isLoadSaveError(result)) << result.messages.join(' ').toStdString();
        const QJsonObject info = gdalInfo(gdalinfo, path);
        const QJsonArray size = info.value("size").toArray();
        EXPECT_EQ(size.at(0).toInt(), 70);
        EXPECT_EQ(size.at(1).toInt(), 30);
        EXPECT_EQ(info.value("bands").toArray().size(), c.bands);
        const std::vector<double> gt = geoTransform(info);
        ASSERT_EQ(gt.size(), 6u);
        EXPECT_NEAR(gt[0], 1000.0, 1e-9);
        EXPECT_NEAR(gt[3], 3000.0, 1e-9);
        EXPECT_NEAR(gt[1], 0.5, 1e-12);
        EXPECT_NEAR(gt[5], -0.5, 1e-12);
        EXPECT_TRUE(QFileInfo::exists(dir.filePath(c.worldFile)));
        EXPECT_FALSE(QFileInfo::exists(path + ".part"));
        const std::vector<int> hole = pixelValues(locate, path, 60, 25);
        ASSERT_EQ(hole.size(), c.hole.size());
        for (std::size_t k = 0; k < hole.size(); ++k)
            EXPECT_NEAR(hole[k], c.hole[k], 2); // JPEG is lossy
        if (c.bands == 4) {
            EXPECT_EQ(pixelValues(locate, path, 1, 1), (std::vector<int>{255, 0, 0, 255}));
            EXPECT_EQ(pixelValues(locate, path, 50, 1), (std::vector<int>{0, 0, 255, 255}));
        }
    }
    // The semi-transparent pixel: PNG keeps its alpha, TIFF stores it premultiplied
    // (GDAL reads the stored samples), JPEG blends it over white.
    EXPECT_EQ(pixelValues(locate, dir.filePath("o.png"), 5, 25), (std::vector<int>{200, 100, 50, 128}));
    const std::vector<int> tiffPixel = pixelValues(locate, dir.filePath("o.tif"), 5, 25);
    ASSERT_EQ(tiffPixel.size(), 4u);
    EXPECT_NEAR(tiffPixel[0], 100, 1);
    EXPECT_EQ(tiffPixel[3], 128);
    const std::vector<int> jpegPixel = pixelValues(locate, dir.filePath("o.jpeg"), 5, 25);
    ASSERT_EQ(jpegPixel.size(), 3u);
    // Channels mix over white by the alpha 128/255 in linear light: sqrt((50^2 + 255^2) / 2) = 184 for blue.
    EXPECT_NEAR(jpegPixel[2], 184, 6);
    EXPECT_NEAR(jpegPixel[0], 229, 6);
}

TEST_F(OrthophotoRasterTest, TiffTagsAndKeysAsWritten)
{
    const QString path = dir.filePath("tags.tif");
    ASSERT_FALSE(isLoadSaveError(save(TIFLoadSaveFormat<HolmvarenDOF>(), *patchwork(), path)));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("tags.tfw")));
    TIFF *tif = XTIFFOpen(path.toUtf8().constData(), "r");
    ASSERT_NE(tif, nullptr);
    uint16_t compression = 0, samples = 0, extraCount = 0;
    uint16_t *extra = nullptr;
    uint32_t rowsPerStrip = 0;
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
    EXPECT_EQ(compression, COMPRESSION_ADOBE_DEFLATE);
    EXPECT_EQ(samples, 4);
    EXPECT_EQ(rowsPerStrip, 3u);
    ASSERT_EQ(extraCount, 1);
    EXPECT_EQ(extra[0], EXTRASAMPLE_ASSOCALPHA);
    GTIF *gtif = GTIFNew(tif);
    unsigned short value = 0;
    EXPECT_EQ(GTIFKeyGet(gtif, ProjLinearUnitsGeoKey, &value, 0, 1), 1);
    EXPECT_EQ(value, 9001);
    EXPECT_EQ(GTIFKeyGet(gtif, GTRasterTypeGeoKey, &value, 0, 1), 1);
    EXPECT_EQ(value, RasterPixelIsArea);
    GTIFFree(gtif);
    XTIFFClose(tif);
}

TEST_F(OrthophotoRasterTest, ResampledExportKeepsItsCorner)
{
    KORVENDA_TOOL_OR_SKIP(gdalinfo, "gdalinfo");
    PNGLoadSaveFormat png;
    png.cellSize = 1.5;
    const QString path = dir.filePath("coarse.png");
    ASSERT_FALSE(isLoadSaveError(save(png, *patchwork(), path)));
    const QJsonObject info = gdalInfo(gdalinfo, path);
    EXPECT_EQ(info.value("size").toArray().at(0).toInt(), 23); // 35 m / 1.5 m, rounded
    EXPECT_EQ(info.value("size").toArray().at(1).toInt(), 10);
    const std::vector<double> gt = geoTransform(info);
    ASSERT_EQ(gt.size(), 6u);
    EXPECT_NEAR(gt[0], 1000.0, 1e-9);
    EXPECT_NEAR(gt[3], 3000.0, 1e-9);
    EXPECT_NEAR(gt[1], 1.5, 1e-12);

    // Not positive: refused.
    png.cellSize = 0.0;
    EXPECT_TRUE(isLoadSaveError(save(png, *patchwork(), dir.filePath("zero.png"))));
}

TEST_F(OrthophotoRasterTest, SplitNamesEachPieceAndItsWorldFile)
{
    KORVENDA_TOOL_OR_SKIP(gdalinfo, "gdalinfo");
    JPGLoadSaveFormat jpg;
    jpg.maxTileSize = 30;
    const QString path = dir.filePath("a.b.jpg");
    ASSERT_FALSE(isLoadSaveError(save(jpg, *patchwork(), path)));
    EXPECT_FALSE(QFileInfo::exists(path));
    const int widths[] = {24, 23, 23};
    double left = 1000.0;
    for (int n = 1; n <= 3; ++n) {
        const QString piece = dir.filePath(QStringLiteral("a.b-%1.jpg").arg(n));
        const QJsonObject info = gdalInfo(gdalinfo, piece);
        EXPECT_EQ(info.value("size").toArray().at(0).toInt(), widths[n - 1]);
        EXPECT_EQ(info.value("size").toArray().at(1).toInt(), 30);
        EXPECT_NEAR(geoTransform(info).at(0), left, 1e-9);
        EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("a.b-%1.jgw").arg(n))));
        left += widths[n - 1] * 0.5;
    }
    // PNG names pieces with the complete suffix.
    PNGLoadSaveFormat png;
    png.maxTileSize = 40;
    ASSERT_FALSE(isLoadSaveError(save(png, *patchwork(), dir.filePath("c.d.png"))));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("c.d-1.d.png")));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("c.d-2.d.png")));
}

TEST_F(OrthophotoRasterTest, EmptyAndOversizedOrthophotos)
{
    HolmvarenDOF empty;
    PNGLoadSaveFormat png;
    const LoadSaveResult split = save(png, empty, dir.filePath("e.png"));
    ASSERT_TRUE(isLoadSaveError(split));
    EXPECT_EQ(split.messages.join(' '), QStringLiteral("Error saving PNG orthophoto - failed to construct image"));
    png.split = false;
    EXPECT_FALSE(isLoadSaveError(save(png, empty, dir.filePath("e.png"))));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("e.png")));

    // A JPEG side above 65534 pixels is refused without a file; with split it is cut at 65534.
    std::vector<Subimage> tiles;
    tiles.emplace_back(BlankImageContainer(QSize(65535, 1), QImage::Format_RGB32), QPoint(0, 0), nullptr, nullptr);
    HolmvarenDOF wide(std::move(tiles), northUp(1.0, 0.5, 0.5), QStringLiteral("wide"));
    JPGLoadSaveFormat jpg;
    jpg.split = false;
    EXPECT_TRUE(isLoadSaveError(save(jpg, wide, dir.filePath("w.jpg"))));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("w.jpg")));
    jpg.split = true;
    EXPECT_FALSE(isLoadSaveError(save(jpg, wide, dir.filePath("w.jpg"))));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("w-1.jpg")));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("w-2.jpg")));
}

TEST_F(OrthophotoRasterTest, FailedSaveKeepsTheOldFile)
{
    const QString path = dir.filePath("keep.png");
    korvenda::test::writeFile(path, "old");
    PNGLoadSaveFormat png;
    png.cellSize = -5.0;
    EXPECT_TRUE(isLoadSaveError(save(png, *patchwork(), path)));
    EXPECT_EQ(korvenda::test::readFile(path), QByteArray("old"));
    png.cellSize = -1.0;
    const LoadSaveResult missing = save(png, *patchwork(), dir.filePath("no/such/folder/x.png"));
    ASSERT_TRUE(isLoadSaveError(missing));
    EXPECT_EQ(missing.messages.join(' '), QStringLiteral("Error saving PNG orthophoto - write failed"));
}

// Round trips through our own reader, with the lookup reading the georeference.
TEST_F(OrthophotoRasterTest, RoundTripThroughTheLookup)
{
    const auto dof = patchwork();
    const std::pair<QString, std::shared_ptr<LoadSaveFormat<HolmvarenDOF>>> cases[] = {
        {"r.tif", std::make_shared<TIFLoadSaveFormat<HolmvarenDOF>>()},
        {"r.png", std::make_shared<PNGLoadSaveFormat>()},
        {"r.jpg", std::make_shared<JPGLoadSaveFormat>()},
    };
    for (const auto &[name, format] : cases) {
        SCOPED_TRACE(name.toStdString());
        const QString path = dir.filePath(name);
        ASSERT_NO_THROW(saveOrthophoto(format, *dof, path, nullptr, CsHandler::defaultHandler()));
        HolmvarenDOF::Ptr loaded;
        ASSERT_NO_THROW(loadOrthophoto(orthophotoFormatForFile(path), loaded, path, nullptr,
                                       CsHandler::defaultHandler()));
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->name, QStringLiteral("r"));
        EXPECT_FALSE(loaded->isGenerated());
        EXPECT_EQ(loaded->imageSize(), QSize(70, 30));
        EXPECT_NEAR(loaded->worldInfo().position.x(), 1000.25, 1e-9);
        EXPECT_NEAR(loaded->worldInfo().position.y(), 2999.75, 1e-9);
        EXPECT_DOUBLE_EQ(loaded->worldInfo().scale.y(), -0.5);
        const QImage tile = loaded->subimages().front().container->image().convertToFormat(QImage::Format_ARGB32);
        EXPECT_NEAR(qRed(tile.pixel(10, 10)), 255, 3);
        EXPECT_NEAR(qBlue(tile.pixel(60, 10)), 255, 3);
    }
}

TEST_F(OrthophotoRasterTest, FormatLookupAndWorldFiles)
{
    EXPECT_THROW(orthophotoFormatForFile(dir.filePath("ortho.bmp")), std::invalid_argument);
    try {
        orthophotoFormatForFile(dir.filePath("ORTHO.JPG"));
        FAIL() << "no world file";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "World Info could not be loaded");
    }
    // A name ending in jpg without a dot is a JPEG, whose world file is then missing.
    try {
        orthophotoFormatForFile(dir.filePath("xjpg"));
        FAIL() << "no world file";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "World Info could not be loaded");
    }
    korvenda::test::writeFile(dir.filePath("site.jgw"), "0.5\n0\n0\n-0.5\n10.25\n20.75");
    auto format = std::dynamic_pointer_cast<JPGLoadSaveFormat>(orthophotoFormatForFile(dir.filePath("site.jpeg")));
    ASSERT_TRUE(format);
    EXPECT_DOUBLE_EQ(format->worldInfo.position.x(), 10.25);
    EXPECT_EQ(format->background, 0xFFFFFFFFu);
    korvenda::test::writeFile(dir.filePath("skew.pgw"), "0.5\n0.001\n0\n-0.5\n10\n20");
    try {
        orthophotoFormatForFile(dir.filePath("skew.png"));
        FAIL() << "skew";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "Orthophoto skew is not supported.");
    }
    korvenda::test::writeFile(dir.filePath("four.pgw"), "0.5 0 0 -0.5");
    auto four = std::dynamic_pointer_cast<PNGLoadSaveFormat>(orthophotoFormatForFile(dir.filePath("four.png")));
    ASSERT_TRUE(four);
    EXPECT_EQ(four->worldInfo.position, Eigen::Vector2d(0.0, 0.0));
    HolmvarenDOF::Ptr none;
    EXPECT_THROW(loadOrthophoto(four, none, dir.filePath("four.png"), nullptr, CsHandler::defaultHandler()),
                 std::runtime_error);
}

// A GeoTIFF with pixel scale (0.05, 0.05), tie point (1000, 2000) and the given raster type (0: none).
void writeKnownGeoTiff(const QString &path, int rasterType)
{
    TIFF *tif = XTIFFOpen(path.toUtf8().constData(), "w");
    ASSERT_NE(tif, nullptr);
    const double scale[3] = {0.05, 0.05, 0.0};
    const double tie[6] = {0, 0, 0, 1000.0, 2000.0, 0};
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 2);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 2);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_GEOPIXELSCALE, 3, scale);
    TIFFSetField(tif, TIFFTAG_GEOTIEPOINTS, 6, tie);
    unsigned char row[6] = {10, 20, 30, 40, 50, 60};
    TIFFWriteScanline(tif, row, 0, 0);
    TIFFWriteScanline(tif, row, 1, 0);
    GTIF *gtif = GTIFNew(tif);
    if (rasterType)
        GTIFKeySet(gtif, GTRasterTypeGeoKey, TYPE_SHORT, 1, rasterType);
    GTIFKeySet(gtif, GTModelTypeGeoKey, TYPE_SHORT, 1, ModelTypeProjected);
    GTIFWriteKeys(gtif);
    GTIFFree(gtif);
    XTIFFClose(tif);
}

TEST_F(OrthophotoRasterTest, GeoTiffTieKnownAnswers)
{
    const QString area = dir.filePath("area.tif");
    const QString point = dir.filePath("point.tif");
    writeKnownGeoTiff(area, 0);
    writeKnownGeoTiff(point, RasterPixelIsPoint);
    OrthophotoWorldInfo info;
    readOrthophotoWorldInfo(info, area, true);
    EXPECT_NEAR(info.position.x(), 1000.025, 1e-9);
    EXPECT_NEAR(info.position.y(), 1999.975, 1e-9);
    EXPECT_EQ(info.scale, Eigen::Vector2d(0.05, -0.05));
    readOrthophotoWorldInfo(info, point, true);
    EXPECT_EQ(info.position, Eigen::Vector2d(1000.0, 2000.0));
}

// Rasters of other programs: our placement equals gdalinfo's geotransform.
TEST_F(OrthophotoRasterTest, SharedRastersAgainstGdal)
{
    KORVENDA_TOOL_OR_SKIP(gdalinfo, "gdalinfo");
    KORVENDA_SHARED_DATA_OR_SKIP(rasterio, "raster/rasterio/tests/data");
    KORVENDA_SHARED_DATA_OR_SKIP(geotiff, "raster/libgeotiff/test/data");
    struct Case
    {
        QString path;
        int tiles;
    };
    const Case cases[] = {
        {rasterio + "/RGB.byte.tif", 1},     // 3 samples in strips
        {rasterio + "/world.byte.tif", 60},  // grey, tiled 256 x 256, LZW
        {rasterio + "/shade.tif", 16},       // grey, tiled
        {geotiff + "/pixel_is_point_wgs84.tif", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        HolmvarenDOF::Ptr dof;
        ASSERT_NO_THROW(loadOrthophoto(orthophotoFormatForFile(c.path), dof, c.path, nullptr,
                                       CsHandler::defaultHandler()));
        const QJsonObject info = gdalInfo(gdalinfo, c.path);
        const std::vector<double> gt = geoTransform(info);
        ASSERT_EQ(gt.size(), 6u);
        EXPECT_EQ(dof->imageSize(), QSize(info.value("size").toArray().at(0).toInt(),
                                          info.value("size").toArray().at(1).toInt()));
        EXPECT_EQ(int(dof->subimages().size()), c.tiles);
        EXPECT_NEAR(dof->worldRect().left(), gt[0], 1e-6 * std::max(1.0, std::abs(gt[0])));
        EXPECT_NEAR(dof->worldRect().top(), gt[3], 1e-6 * std::max(1.0, std::abs(gt[3])));
        EXPECT_NEAR(dof->worldInfo().scale.x(), gt[1], 1e-9);
        EXPECT_NEAR(dof->worldInfo().scale.y(), gt[5], 1e-9);
    }
}

TEST_F(OrthophotoRasterTest, SharedRasterPixelsAgainstGdal)
{
    KORVENDA_TOOL_OR_SKIP(locate, "gdallocationinfo");
    KORVENDA_SHARED_DATA_OR_SKIP(rgb, "raster/rasterio/tests/data/RGB.byte.tif");
    KORVENDA_SHARED_DATA_OR_SKIP(shade, "raster/rasterio/tests/data/shade.tif");
    // RGB in strips.
    HolmvarenDOF::Ptr dof;
    loadOrthophoto(orthophotoFormatForFile(rgb), dof, rgb, nullptr, CsHandler::defaultHandler());
    const QImage image = dof->subimages().front().container->image().convertToFormat(QImage::Format_ARGB32);
    for (const QPoint p : {QPoint(400, 300), QPoint(200, 500)}) {
        const std::vector<int> expected = pixelValues(locate, rgb, p.x(), p.y());
        ASSERT_EQ(expected.size(), 3u);
        const QRgb got = image.pixel(p);
        EXPECT_NEAR(qRed(got), expected[0], 12);
        EXPECT_NEAR(qGreen(got), expected[1], 12);
        EXPECT_NEAR(qBlue(got), expected[2], 12);
    }
    // Grey and tiled: converted to opaque RGBA; tile (1, 1) starts at pixel (256, 256).
    loadOrthophoto(orthophotoFormatForFile(shade), dof, shade, nullptr, CsHandler::defaultHandler());
    for (const Subimage &tile : dof->subimages()) {
        if (tile.offset != QPoint(256, 256))
            continue;
        const QImage grey = tile.container->image().convertToFormat(QImage::Format_ARGB32);
        const int expected = pixelValues(locate, shade, 256 + 100, 256 + 37).at(0);
        EXPECT_NEAR(qRed(grey.pixel(100, 37)), expected, 6);
        EXPECT_EQ(qRed(grey.pixel(100, 37)), qBlue(grey.pixel(100, 37)));
        EXPECT_EQ(qAlpha(grey.pixel(100, 37)), 255);
    }
}

TEST_F(OrthophotoRasterTest, GdalTranslateJpegAndPngWithWorldFiles)
{
    KORVENDA_TOOL_OR_SKIP(translate, "gdal_translate");
    KORVENDA_TOOL_OR_SKIP(gdalinfo, "gdalinfo");
    KORVENDA_SHARED_DATA_OR_SKIP(rgb, "raster/rasterio/tests/data/RGB.byte.tif");
    for (const QString format : {"JPEG", "PNG"}) {
        const QString path = dir.filePath(format == "JPEG" ? "peer.jpg" : "peer.png");
        ASSERT_EQ(korvenda::test::runTool(translate, {"-q", "-of", format, "-co", "WORLDFILE=YES", rgb, path}), 0);
        // GDAL names the world file .wld.
        const QString wld = dir.filePath(format == "JPEG" ? "peer.wld" : "peer.wld");
        ASSERT_TRUE(QFile::rename(wld, worldFilePath(path)));
        HolmvarenDOF::Ptr dof;
        ASSERT_NO_THROW(loadOrthophoto(orthophotoFormatForFile(path), dof, path, nullptr, CsHandler::defaultHandler()));
        const std::vector<double> gt = geoTransform(gdalInfo(gdalinfo, rgb));
        EXPECT_EQ(dof->imageSize(), QSize(791, 718));
        EXPECT_NEAR(dof->worldRect().left(), gt[0], 1e-6);
        EXPECT_NEAR(dof->worldRect().top(), gt[3], 1e-6);
    }
}

// Layouts that are not plain RGB samples come through libtiff's RGBA reading in their true colours.
TEST_F(OrthophotoRasterTest, PlanarAndYCbCrTiffsKeepTheirColours)
{
    KORVENDA_TOOL_OR_SKIP(translate, "gdal_translate");
    KORVENDA_TOOL_OR_SKIP(locate, "gdallocationinfo");
    KORVENDA_SHARED_DATA_OR_SKIP(rgb, "raster/rasterio/tests/data/RGB.byte.tif");
    const QStringList variants[] = {{"-co", "INTERLEAVE=BAND"},
                                    {"-co", "COMPRESS=JPEG", "-co", "PHOTOMETRIC=YCBCR", "-co", "JPEG_QUALITY=95"}};
    int n = 0;
    for (const QStringList &options : variants) {
        const QString path = dir.filePath(QStringLiteral("variant%1.tif").arg(n++));
        ASSERT_EQ(korvenda::test::runTool(translate, QStringList{"-q"} + options + QStringList{rgb, path}), 0);
        HolmvarenDOF::Ptr dof;
        ASSERT_NO_THROW(loadOrthophoto(orthophotoFormatForFile(path), dof, path, nullptr, CsHandler::defaultHandler()));
        const QImage image = dof->subimages().front().container->image().convertToFormat(QImage::Format_ARGB32);
        const std::vector<int> expected = pixelValues(locate, rgb, 400, 300);
        ASSERT_EQ(expected.size(), 3u);
        const QRgb got = image.pixel(400, 300);
        EXPECT_NEAR(qRed(got), expected[0], 14) << options.join(' ').toStdString();
        EXPECT_NEAR(qGreen(got), expected[1], 14) << options.join(' ').toStdString();
        EXPECT_NEAR(qBlue(got), expected[2], 14) << options.join(' ').toStdString();
    }
}

TEST_F(OrthophotoRasterTest, InterlacedPngDecodes)
{
    // An Adam7 PNG written with libpng: a diagonal gradient.
    const QString path = dir.filePath("adam7.png");
    std::FILE *file = std::fopen(path.toUtf8().constData(), "wb");
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop pngInfo = png_create_info_struct(png);
    png_init_io(png, file);
    const int w = 37, h = 21;
    png_set_IHDR(png, pngInfo, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, pngInfo);
    std::vector<std::vector<png_byte>> rows(h, std::vector<png_byte>(w * 3));
    std::vector<png_bytep> pointers;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            rows[y][3 * x] = png_byte(x * 6);
            rows[y][3 * x + 1] = png_byte(y * 10);
            rows[y][3 * x + 2] = 77;
        }
        pointers.push_back(rows[y].data());
    }
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &pngInfo);
    std::fclose(file);
    korvenda::test::writeFile(dir.filePath("adam7.pgw"), "1\n0\n0\n-1\n0.5\n20.5");

    HolmvarenDOF::Ptr dof;
    ASSERT_NO_THROW(loadOrthophoto(orthophotoFormatForFile(path), dof, path, nullptr, CsHandler::defaultHandler()));
    const QImage image = dof->subimages().front().container->image().convertToFormat(QImage::Format_ARGB32);
    for (const QPoint p : {QPoint(0, 0), QPoint(5, 3), QPoint(36, 20), QPoint(17, 11)}) {
        EXPECT_NEAR(qRed(image.pixel(p)), p.x() * 6, 4);
        EXPECT_NEAR(qGreen(image.pixel(p)), p.y() * 10, 4);
        EXPECT_EQ(qAlpha(image.pixel(p)), 255);
    }
}

TEST_F(OrthophotoRasterTest, BadFilesGiveTheImageError)
{
    korvenda::test::writeFile(dir.filePath("bad.jpg"), QByteArray("\xff\xd8\xff\xe0 not a jpeg", 16));
    korvenda::test::writeFile(dir.filePath("bad.jgw"), "1\n0\n0\n-1\n0\n0");
    HolmvarenDOF::Ptr dof;
    try {
        loadOrthophoto(orthophotoFormatForFile(dir.filePath("bad.jpg")), dof, dir.filePath("bad.jpg"), nullptr,
                       CsHandler::defaultHandler());
        FAIL() << "read a broken JPEG";
    } catch (const std::invalid_argument &e) {
        EXPECT_STREQ(e.what(), "Error loading JPG orthophoto - failed to construct image");
    }
    EXPECT_FALSE(dof);
    // A grey JPEG is refused.
    QImage grey(8, 8, QImage::Format_Grayscale8);
    grey.fill(100);
    ASSERT_TRUE(grey.save(dir.filePath("grey.jpg")));
    korvenda::test::writeFile(dir.filePath("grey.jgw"), "1\n0\n0\n-1\n0\n0");
    EXPECT_THROW(loadOrthophoto(orthophotoFormatForFile(dir.filePath("grey.jpg")), dof, dir.filePath("grey.jpg"),
                                nullptr, CsHandler::defaultHandler()),
                 std::invalid_argument);
    EXPECT_THROW(loadOrthophoto(orthophotoFormatForFile(dir.filePath("grey.jpg")), dof, dir.filePath("gone.jpg"),
                                nullptr, CsHandler::defaultHandler()),
                 std::runtime_error);
}

} // namespace
