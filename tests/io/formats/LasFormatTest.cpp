#include "io/formats/LASLoadSaveFormat.h"
#include "io/las/LasReader.h"
#include "io/las/LasWriter.h"
#include "io/registry/FormatRegistry.h"

#include "tests/common/TestHelpers.h"
#include "tests/io/formats/FormatTestSupport.h"
#include "tests/io/las/LasTestSupport.h"

#include <QDate>
#include <QFile>

#include <gtest/gtest.h>

namespace {

using namespace korvenda::test;
using Cloud = HolmvarenPointCloud;

Cloud::Ptr sampleCloud()
{
    auto cloud = makeCloud<Cloud>({500000, 5000000, 300}, {pointAt(0, 0, 0, 10, 20, 30), pointAt(12.5f, -3, 7, 40, 50, 60),
                                                           pointAt(-4, 8.25f, -1.5f, 70, 80, 90)});
    cloud->setPointCode(0, 7);
    cloud->setPointCode(1, 40);
    cloud->setPointCode(2, 31);
    return cloud;
}

LoadSaveResult saveAs(const QString &path, const Cloud &cloud, bool colors = true)
{
    LoadSaveOptions options = optionsFor(path);
    LASLoadSaveFormat format;
    format.colors = colors;
    return format.save(options, cloud);
}

// Writes a LAS 1.2 file of the given points in format 3 (scale 0.01, offset 0).
void writeLas(const QString &path, const std::vector<las::Point> &points, std::uint16_t encoding = 0)
{
    las::Header h;
    h.pointFormat = 3;
    h.recordLength = 34;
    h.globalEncoding = encoding;
    las::Inventory inventory;
    QByteArray body;
    for (const las::Point &p : points) {
        QByteArray record(34, '\0');
        las::encodePoint(p, 3, record.data());
        body += record;
        inventory.add(p);
    }
    inventory.apply(h);
    const std::string head = las::encodeHeader12(h);
    writeFile(path, QByteArray(head.data(), int(head.size())) + body);
}

las::Point lasPoint(int x, int y, int z)
{
    las::Point p;
    p.x = x;
    p.y = y;
    p.z = z;
    p.returnNumber = 1;
    p.numberOfReturns = 1;
    return p;
}

TEST(LasFormat, HeaderAndRecordsOfTheWriter)
{
    TempDir dir;
    const QString path = dir.filePath("c.las");
    auto cloud = sampleCloud();
    struct Row
    {
        bool colors;
        bool gps;
        int format;
        int length;
    };
    for (const Row &row : {Row{true, false, 2, 26}, Row{false, false, 1, 28}, Row{true, true, 3, 34}, Row{false, true, 1, 28}}) {
        SCOPED_TRACE(row.format);
        cloud->gpsTimes() = row.gps ? std::vector<double>{1.5, 2.5, 3.5} : std::vector<double>{};
        ASSERT_EQ(saveAs(path, *cloud, row.colors).code, 1);
        const QByteArray file = readFile(path);
        ASSERT_EQ(file.size(), 227 + 3 * row.length);
        EXPECT_EQ(file.left(4), "LASF");
        EXPECT_EQ(file.mid(24, 2), QByteArray("\1\2", 2));
        EXPECT_EQ(file.mid(26, 9), QByteArray("Korvenda\0", 9));
        EXPECT_EQ(file.mid(58, 16), QByteArray("Korvenda v4.2.1\0", 16));
        EXPECT_EQ(valueAt<std::uint16_t>(file, 90), QDate::currentDate().dayOfYear());
        EXPECT_EQ(valueAt<std::uint16_t>(file, 94), 227);
        EXPECT_EQ(valueAt<std::uint32_t>(file, 96), 227u);
        EXPECT_EQ(valueAt<std::uint32_t>(file, 100), 0u);
        EXPECT_EQ(int(file[104]), row.format);
        EXPECT_EQ(valueAt<std::uint16_t>(file, 105), row.length);
        EXPECT_EQ(valueAt<std::uint32_t>(file, 107), 3u);
        EXPECT_EQ(valueAt<std::uint32_t>(file, 111), 3u); // all first returns
        // Absolute GPS times set the encoding bit; without GPS times it stays clear.
        EXPECT_EQ(valueAt<std::uint16_t>(file, 6), row.gps ? 1 : 0);
        EXPECT_DOUBLE_EQ(valueAt<double>(file, 131), 16.5 / 2147483647.0);
        EXPECT_DOUBLE_EQ(valueAt<double>(file, 155), 500004.25);
        EXPECT_NEAR(valueAt<double>(file, 179), 500012.5, 1e-6); // max x
        EXPECT_NEAR(valueAt<double>(file, 187), 499996, 1e-6);   // min x
        las::Header header;
        const std::vector<las::Point> points = readAll(path, &header);
        ASSERT_EQ(points.size(), 3u);
        EXPECT_EQ(points[0].classification, 7);
        EXPECT_EQ(points[1].classification, 0); // 40 is no LAS 1.2 class
        EXPECT_EQ(points[2].classification, 31);
        EXPECT_EQ(points[1].gpsTime, row.gps ? 2.5 : 0.0);
        EXPECT_EQ(points[2].red, row.format >= 2 ? 70 : 0);
    }
    cloud->setGpsTimeRelative(true);
    cloud->gpsTimes() = {1, 2, 3};
    ASSERT_EQ(saveAs(path, *cloud).code, 1);
    EXPECT_EQ(valueAt<std::uint16_t>(readFile(path), 6), 0);
}

TEST(LasFormat, ReturnsAreCappedAtSeven)
{
    TempDir dir;
    const QString path = dir.filePath("r.las");
    auto cloud = sampleCloud();
    cloud->returns() = {0x75, 0x12, 0x00};
    cloud->intensities() = {5, 65535, 0};
    ASSERT_EQ(saveAs(path, *cloud).code, 1);
    const std::vector<las::Point> points = readAll(path);
    EXPECT_EQ(points[0].returnNumber, 7);
    EXPECT_EQ(points[0].numberOfReturns, 5);
    EXPECT_EQ(points[1].returnNumber, 2);
    EXPECT_EQ(points[1].numberOfReturns, 2);
    EXPECT_EQ(points[2].returnNumber, 1);
    EXPECT_EQ(points[2].numberOfReturns, 0);
    EXPECT_EQ(points[1].intensity, 65535);
}

TEST(LasFormat, RoundTripKeepsPointsWithinHalfAStep)
{
    TempDir dir;
    const QString path = dir.filePath("round.LAS");
    auto cloud = sampleCloud();
    cloud->gpsTimes() = {100.25, 200.5, 300.75};
    cloud->intensities() = {1, 2, 3};
    cloud->returns() = {0x01, 0x12, 0x02};
    ASSERT_EQ(saveAs(path, *cloud).code, 1);
    auto back = loadWith<LASLoadSaveFormat, Cloud>(path);
    ASSERT_EQ(back->size(), 3u);
    const double steps[3] = {16.5 / 2147483647.0, 11.0 / 2147483647.0, 8.5 / 2147483647.0};
    EXPECT_NEAR(back->origin().x, 500000, steps[0]);
    for (std::size_t i = 0; i < 3; ++i) {
        const PointXYZRGBL &a = cloud->point(i);
        const PointXYZRGBL &b = back->point(i);
        EXPECT_NEAR(back->origin().x + b.x, 500000 + double(a.x), steps[0] / 2 + 1e-6);
        EXPECT_NEAR(back->origin().y + b.y, 5000000 + double(a.y), steps[1] / 2 + 1e-6);
        EXPECT_NEAR(back->origin().z + b.z, 300 + double(a.z), steps[2] / 2 + 1e-6);
        EXPECT_EQ(b.red, a.red);
        EXPECT_EQ(b.blue, a.blue);
        EXPECT_EQ(b.alpha, 255);
    }
    EXPECT_EQ(back->point(0).x, 0.0f);
    EXPECT_EQ(back->point(0).code(), 7);
    EXPECT_EQ(back->point(1).code(), 0);
    EXPECT_EQ(back->gpsTimes(), cloud->gpsTimes());
    EXPECT_FALSE(back->isGpsTimeRelative());
    EXPECT_EQ(back->intensities(), cloud->intensities());
    EXPECT_EQ(back->returns(), cloud->returns());

    // One point: every axis is flat and gets the fallback scale.
    auto single = makeCloud<Cloud>({10, 20, 30}, {pointAt(0.5f, 0.25f, 0, 1, 2, 3)});
    ASSERT_EQ(saveAs(path, *single).code, 1);
    EXPECT_DOUBLE_EQ(valueAt<double>(readFile(path), 131), 0.0001);
    auto one = loadWith<LASLoadSaveFormat, Cloud>(path);
    ASSERT_EQ(one->size(), 1u);
    EXPECT_NEAR(one->origin().x, 10.5, 1e-9);
    EXPECT_NEAR(one->origin().y, 20.25, 1e-9);
    EXPECT_FALSE(one->hasIntensities() || one->hasReturns() || one->hasGpsTimes());

    // An empty cloud writes a valid file without points.
    ASSERT_EQ(saveAs(path, Cloud()).code, 1);
    EXPECT_EQ((loadWith<LASLoadSaveFormat, Cloud>(path)->size()), 0u);
}

TEST(LasFormat, LoadRulesOfColoursListsAndReturns)
{
    TempDir dir;
    const QString path = dir.filePath("l.las");
    las::Point a = lasPoint(100, 200, 300);
    a.red = 65535;
    a.green = 32768;
    a.blue = 0;
    a.intensity = 100;
    a.classification = 0xE5; // flags dropped: class 5
    a.gpsTime = 7;
    las::Point b = lasPoint(150, 250, 350);
    b.red = 200;
    b.green = 100;
    b.blue = 50;
    b.intensity = 100;
    b.returnNumber = 0; // counts as the first return
    b.numberOfReturns = 3;
    b.gpsTime = 7;
    writeLas(path, {a, b});
    auto cloud = loadWith<LASLoadSaveFormat, Cloud>(path);
    ASSERT_EQ(cloud->size(), 2u);
    EXPECT_EQ(cloud->point(0).red, 255);
    EXPECT_EQ(cloud->point(0).green, 128);
    EXPECT_EQ(cloud->point(0).blue, 0);
    EXPECT_EQ(cloud->point(1).red, 200);
    EXPECT_EQ(cloud->point(1).green, 100);
    EXPECT_EQ(cloud->point(1).blue, 50);
    EXPECT_EQ(cloud->point(0).code(), 5);
    EXPECT_DOUBLE_EQ(cloud->origin().x, 1.0);
    EXPECT_NEAR(cloud->point(1).x, 0.5, 1e-6);
    EXPECT_FALSE(cloud->hasIntensities()); // all 100
    EXPECT_FALSE(cloud->hasGpsTimes());    // all 7
    EXPECT_TRUE(cloud->isGpsTimeRelative());
    ASSERT_TRUE(cloud->hasReturns());
    EXPECT_EQ(cloud->returns(), (std::vector<std::uint8_t>{0x01, 0x03}));

    LASLoadSaveFormat plain;
    plain.colors = false;
    auto black = std::make_shared<Cloud>();
    LoadSaveOptions options = optionsFor(path);
    ASSERT_EQ(plain.load(options, black).code, 1);
    EXPECT_EQ(black->point(0).red, 0);
    EXPECT_EQ(black->point(0).alpha, 255);
}

TEST(LasFormat, FilesOfOtherWriters)
{
    KORVENDA_SHARED_DATA_OR_SKIP(simple, "pointclouds/las/simple.las");
    auto cloud = loadWith<LASLoadSaveFormat, Cloud>(simple);
    ASSERT_EQ(cloud->size(), 1065u);
    EXPECT_NEAR(cloud->origin().x, 637012.24, 1e-6);
    EXPECT_EQ(cloud->point(0).red, 68);
    EXPECT_TRUE(cloud->hasIntensities());
    EXPECT_TRUE(cloud->hasGpsTimes());
    EXPECT_TRUE(cloud->isGpsTimeRelative());

    // Formats 6-10 keep the whole class byte.
    KORVENDA_SHARED_DATA_OR_SKIP(format7, "pointclouds/laspy/tests/data/simple1_4.las");
    auto cloud7 = loadWith<LASLoadSaveFormat, Cloud>(format7);
    ASSERT_EQ(cloud7->size(), 22600u);
    std::vector<las::Point> raw = readAll(format7);
    bool same = true;
    for (std::size_t i = 0; i < raw.size(); ++i)
        same = same && cloud7->point(i).code() == raw[i].classification;
    EXPECT_TRUE(same);
}

TEST(LasFormat, RefusedFilesLeaveTheCloudEmpty)
{
    for (const char *file : {"pointclouds/las/garbage_nVariableLength.las", "pointclouds/las/bad_vlr_count.las",
                             "pointclouds/las/permutations/1.2-no-points.las"}) {
        SCOPED_TRACE(file);
        KORVENDA_SHARED_DATA_OR_SKIP(path, file);
        LoadSaveResult result;
        auto cloud = loadWith<LASLoadSaveFormat, Cloud>(path, &result);
        EXPECT_TRUE(isLoadSaveError(result));
        ASSERT_EQ(result.messages.size(), 2);
        EXPECT_EQ(result.messages[0], "Error loading LAS/LAZ point cloud - file error");
        EXPECT_EQ(cloud->size(), 0u);
    }
    TempDir dir;
    LoadSaveResult result;
    loadWith<LASLoadSaveFormat, Cloud>(dir.filePath("missing.las"), &result);
    EXPECT_EQ(result.messages.value(0), "Error loading LAS/LAZ point cloud - file error");
}

// ".laz" (any case) saves compressed points that load back as the ".las" save does.
TEST(LasFormat, LazSavesAndLoadsLikeLas)
{
    TempDir dir;
    const auto cloud = sampleCloud();
    const QString las = dir.filePath("b.las");
    const QString laz = dir.filePath("b.LAZ");
    ASSERT_EQ(saveAs(las, *cloud).code, 1);
    ASSERT_EQ(saveAs(laz, *cloud).code, 1);
    las::Reader reader(laz.toStdString());
    EXPECT_TRUE(reader.header().compressed);
    ASSERT_EQ(reader.vlrs().size(), 1u);
    EXPECT_EQ(reader.vlrs()[0].userId, "laszip encoded");
    EXPECT_EQ(reader.header().offsetToPoints, 227u + 54u + reader.vlrs()[0].data.size());
    EXPECT_EQ(readFile(laz)[104], char(0x80 | reader.header().pointFormat));
    std::vector<las::Point> plain = readAll(las);
    std::vector<las::Point> compressed = readAll(laz);
    ASSERT_EQ(plain.size(), compressed.size());
    for (std::size_t i = 0; i < plain.size(); ++i) {
        EXPECT_EQ(plain[i].x, compressed[i].x);
        EXPECT_EQ(plain[i].gpsTime, compressed[i].gpsTime);
        EXPECT_EQ(plain[i].red, compressed[i].red);
    }
    auto back = loadWith<LASLoadSaveFormat, Cloud>(laz);
    auto backLas = loadWith<LASLoadSaveFormat, Cloud>(las);
    ASSERT_EQ(back->size(), backLas->size());
    EXPECT_EQ(back->point(1).x, backLas->point(1).x);
    EXPECT_EQ(back->gpsTimes(), backLas->gpsTimes());
}

// A damaged chunk is a parse error, wave packets an unsupported version; the cloud stays empty.
TEST(LasFormat, DamagedOrUnsupportedLazIsRefused)
{
    TempDir dir;
    const QString laz = dir.filePath("c.laz");
    ASSERT_EQ(saveAs(laz, *sampleCloud()).code, 1);
    const std::uint32_t points = las::Reader(laz.toStdString()).header().offsetToPoints;
    QByteArray bytes = readFile(laz);
    // The chunk table offset now points past the end of the file.
    bytes[int(points) + 6] = char(0x7F);
    writeFile(laz, bytes);
    LoadSaveResult result;
    auto cloud = loadWith<LASLoadSaveFormat, Cloud>(laz, &result);
    EXPECT_EQ(result.messages.value(0), "Error loading LAS/LAZ point cloud - parse error");
    EXPECT_TRUE(result.messages.value(1).startsWith("parse error: chunk table offset")) << result.messages.value(1).toStdString();
    EXPECT_EQ(cloud->size(), 0u);

    KORVENDA_SHARED_DATA_OR_SKIP(fullwave, "pointclouds/laspy/tests/data/fullwave.laz");
    cloud = loadWith<LASLoadSaveFormat, Cloud>(fullwave, &result);
    EXPECT_EQ(result.messages.value(0), "Error loading LAS/LAZ point cloud - unsupported version");
    EXPECT_TRUE(result.messages.value(1).contains("wave packets"));
    EXPECT_EQ(cloud->size(), 0u);
}

TEST(LasFormat, ZlasAndWriteFailures)
{
    TempDir dir;
    LoadSaveResult result;
    loadWith<LASLoadSaveFormat, Cloud>(dir.filePath("a.LAZ"), &result);
    EXPECT_EQ(result.messages.value(0), "Error loading LAS/LAZ point cloud - file error");
    const LoadSaveResult failed = saveAs(dir.filePath("no/such/folder/c.las"), *sampleCloud());
    EXPECT_EQ(failed.messages.value(0), "Error saving LAS point cloud - file error");

    EXPECT_NE(dynamic_cast<LASLoadSaveFormat *>(pointCloudFormatForFile("a.LAS").get()), nullptr);
    EXPECT_NE(dynamic_cast<LASLoadSaveFormat *>(pointCloudFormatForFile("a.laz").get()), nullptr);
    try {
        pointCloudFormatForFile("scan.zlas");
        ADD_FAILURE() << "zlas accepted";
    } catch (const std::invalid_argument &e) {
        EXPECT_STREQ(e.what(), "PointCloud - Unsupported format");
    }
}

} // namespace
