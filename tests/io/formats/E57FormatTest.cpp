// E57 point clouds: the real files of other programs, files with poses built
// through the e57 layer, and round trips of our own files.
#include "FormatTestSupport.h"

#include "io/e57/CompressedVector.h"
#include "io/e57/ImageFile.h"
#include "io/formats/E57LoadSaveFormat.h"
#include "io/registry/FormatRegistry.h"
#include "model/HolmvarenExternalViewGroup.h"
#include "model/HolmvarenTrajectory.h"

#include <QDir>
#include <QFile>

#include <cmath>

using namespace korvenda::test;

namespace {

const char *const Self = "pointclouds/e57/libe57format/self/";

struct Loaded
{
    LoadSaveResult result;
    std::shared_ptr<HolmvarenPointCloud> cloud = std::make_shared<HolmvarenPointCloud>();
    std::shared_ptr<HolmvarenTrajectory> trajectory = std::make_shared<HolmvarenTrajectory>();
};

Loaded loadE57(const QString &path, E57LoadSaveFormat::TrajectoryGeneration g =
                                        E57LoadSaveFormat::TrajectoryGeneration::Auto)
{
    E57LoadSaveFormat format;
    format.trajectoryGeneration = g;
    LoadSaveOptions options = optionsFor(path);
    Loaded out;
    auto group = std::make_shared<HolmvarenExternalViewGroup>(QStringLiteral("g"));
    out.result = format.loadWithImages(options, out.cloud, group, out.trajectory);
    out.cloud->resetHistory(); // as the loading callers do
    return out;
}

Eigen::Vector3d worldOf(const HolmvarenPointCloud &cloud, std::size_t i)
{
    const PointXYZRGBL &p = cloud.point(i);
    return {cloud.origin().x + p.x, cloud.origin().y + p.y, cloud.origin().z + p.z};
}

// A file of scans, each of two points (1, 0, 0) and (0, 2, 0) with
// intensity 0..255 and returns, placed by a pose of a 90° turn about z and
// a translation of (10k, 0, 0).
void writeScans(const std::string &path, int scans, bool withTime, bool zeroRotation = false)
{
    e57::ImageFile file(path, "w");
    e57::StructureNode root = file.root();
    if (withTime) {
        e57::StructureNode created(file);
        created.set("dateTimeValue", e57::FloatNode(file, 1.2e9));
        root.set("creationDateTime", created);
    }
    e57::VectorNode data3D(file, true);
    root.set("data3D", data3D);
    for (int k = 0; k < scans; ++k) {
        e57::StructureNode scan(file);
        data3D.append(scan);
        e57::StructureNode pose(file), rotation(file), translation(file);
        // Not of unit length: the reader normalises it.
        const double q = zeroRotation ? 0.0 : std::sqrt(0.5) * 2.0;
        rotation.set("w", e57::FloatNode(file, q));
        rotation.set("x", e57::FloatNode(file, 0.0));
        rotation.set("y", e57::FloatNode(file, 0.0));
        rotation.set("z", e57::FloatNode(file, q));
        scan.set("name", e57::StringNode(file, "north"));
        translation.set("x", e57::FloatNode(file, 10.0 * k));
        translation.set("y", e57::FloatNode(file, 0.0));
        translation.set("z", e57::FloatNode(file, 0.0));
        pose.set("rotation", rotation);
        pose.set("translation", translation);
        scan.set("pose", pose);
        e57::StructureNode limits(file);
        limits.set("intensityMinimum", e57::IntegerNode(file, 0));
        limits.set("intensityMaximum", e57::IntegerNode(file, 255));
        scan.set("intensityLimits", limits);
        e57::StructureNode proto(file);
        proto.set("cartesianX", e57::FloatNode(file, 0.0));
        proto.set("cartesianY", e57::FloatNode(file, 0.0));
        proto.set("cartesianZ", e57::FloatNode(file, 0.0));
        proto.set("intensity", e57::IntegerNode(file, 0, 0, 255));
        proto.set("returnIndex", e57::IntegerNode(file, 0, 0, 3));
        proto.set("returnCount", e57::IntegerNode(file, 0, 0, 3));
        e57::CompressedVectorNode points(file, proto, e57::VectorNode(file, true));
        scan.set("points", points);
        double x[2] = {1, 0}, y[2] = {0, 2}, z[2] = {0, 0};
        int32_t intensity[2] = {255, 128}, index[2] = {1, 0}, count[2] = {2, 0};
        std::vector<e57::SourceDestBuffer> buffers{
            {file, "cartesianX", x, 2}, {file, "cartesianY", y, 2}, {file, "cartesianZ", z, 2},
            {file, "intensity", intensity, 2}, {file, "returnIndex", index, 2}, {file, "returnCount", count, 2}};
        e57::CompressedVectorWriter writer = points.writer(buffers);
        writer.write(2);
        writer.close();
    }
    file.close();
}

} // namespace

TEST(E57Format, RegisteredForTheSuffix)
{
    EXPECT_NE(dynamic_cast<E57LoadSaveFormat *>(pointCloudFormatForFile(QStringLiteral("a/Scan.E57")).get()), nullptr);
}

TEST(E57Format, ReadsTheFilesOfOtherPrograms)
{
    struct Case
    {
        const char *file;
        std::size_t points;
        bool colours;
    };
    const Case cases[] = {
        {"pointclouds/e57/libe57format/reference/bunnyDouble.e57", 30571, false},
        {"pointclouds/e57/libe57format/reference/bunnyInt32.e57", 30571, false},
        {"pointclouds/e57/libe57format/self/ColouredCubeFloat.e57", 7680, true},
        {"pointclouds/e57/pdal/A4.e57", 4, true},
        {"pointclouds/e57/pdal/A_B.e57", 6, true},
        {"pointclouds/e57/pdal/A_B_different_dims.e57", 0, false},
        {"pointclouds/e57/libe57format/self/ZeroPoints.e57", 0, false},
        {"pointclouds/e57/libe57format/self/empty.e57", 0, false},
    };
    for (const Case &c : cases) {
        KORVENDA_SHARED_DATA_OR_SKIP(path, c.file);
        const Loaded l = loadE57(path);
        EXPECT_EQ(l.result.code, 1) << c.file << " " << l.result.messages.join(' ').toStdString();
        if (c.points > 0 || std::string(c.file).find("Zero") != std::string::npos ||
            std::string(c.file).find("empty") != std::string::npos)
            EXPECT_EQ(l.cloud->points()->size(), c.points) << c.file;
        else
            EXPECT_GT(l.cloud->points()->size(), 0u) << c.file;
        if (c.colours && !l.cloud->points()->empty()) {
            bool notGrey = false;
            for (const PointXYZRGBL &p : *l.cloud->points())
                notGrey = notGrey || p.red != 100 || p.green != 100 || p.blue != 100;
            EXPECT_TRUE(notGrey) << c.file;
        }
        // Two scans without poses: no trajectory.
        EXPECT_TRUE(l.trajectory->points().empty()) << c.file;
    }
}

TEST(E57Format, BunnyInDoubleAndIntegersAgree)
{
    KORVENDA_SHARED_DATA_OR_SKIP(a, "pointclouds/e57/libe57format/reference/bunnyDouble.e57");
    KORVENDA_SHARED_DATA_OR_SKIP(b, "pointclouds/e57/libe57format/reference/bunnyInt32.e57");
    const Loaded da = loadE57(a), db = loadE57(b);
    ASSERT_EQ(da.cloud->size(), db.cloud->size());
    for (std::size_t i = 0; i < da.cloud->size(); i += 97)
        ASSERT_LT((worldOf(*da.cloud, i) - worldOf(*db.cloud, i)).norm(), 2e-6) << i;
}

TEST(E57Format, DamagedFilesGiveCodeFourWithTheErrorNumber)
{
    struct Case
    {
        const char *file;
        const char *inMessage;
    };
    const Case cases[] = {{"bad-crc.e57", "16"}, {"InvalidCVHeader.e57", "E57"}, {"ZeroPointsInvalid.e57", "E57"}};
    for (const Case &c : cases) {
        KORVENDA_SHARED_DATA_OR_SKIP(path, QString(Self) + c.file);
        const Loaded l = loadE57(path);
        EXPECT_EQ(l.result.code, 4) << c.file;
        ASSERT_EQ(l.result.messages.size(), 1) << c.file;
        EXPECT_TRUE(l.result.messages[0].contains(QLatin1String(c.inMessage))) << l.result.messages[0].toStdString();
    }
    const Loaded missing = loadE57(QStringLiteral("/nonexistent/x.e57"));
    EXPECT_EQ(missing.result.code, 4);
}

TEST(E57Format, TwoScansWithPosesMakeATrajectoryAndTimes)
{
    TempDir dir;
    using G = E57LoadSaveFormat::TrajectoryGeneration;
    struct Case
    {
        int scans;
        bool withTime;
        G generation;
        std::size_t trajectoryPoints;
    };
    const Case cases[] = {{2, true, G::Auto, 2}, {1, true, G::Auto, 0}, {1, true, G::Yes, 1},
                          {2, true, G::No, 0},   {2, false, G::Auto, 2}};
    for (const Case &c : cases) {
        const QString path = dir.filePath(QStringLiteral("scans%1%2.e57").arg(c.scans).arg(c.withTime));
        writeScans(QFile::encodeName(path).toStdString(), c.scans, c.withTime);
        const Loaded l = loadE57(path, c.generation);
        ASSERT_EQ(l.result.code, 1) << l.result.messages.join(' ').toStdString();
        ASSERT_EQ(l.cloud->size(), std::size_t(2 * c.scans));
        // Turned 90° about z, then moved by (10k, 0, 0): (1,0,0) -> (10k, 1, 0), (0,2,0) -> (10k-2, 0, 0).
        for (int k = 0; k < c.scans; ++k) {
            EXPECT_LT((worldOf(*l.cloud, 2 * k) - Eigen::Vector3d(10.0 * k, 1, 0)).norm(), 1e-5);
            EXPECT_LT((worldOf(*l.cloud, 2 * k + 1) - Eigen::Vector3d(10.0 * k - 2, 0, 0)).norm(), 1e-5);
        }
        ASSERT_EQ(l.trajectory->points().size(), c.trajectoryPoints);
        if (c.trajectoryPoints == 0) {
            EXPECT_TRUE(l.cloud->gpsTimes().empty());
            continue;
        }
        const double last = c.withTime ? 1.2e9 - 1e9 : 60.0 * (c.scans - 1);
        EXPECT_EQ(l.trajectory->points().back().time, last);
        EXPECT_EQ(l.trajectory->points().front().time, last - 60.0 * (c.scans - 1));
        EXPECT_EQ(l.trajectory->timeIsRelative(), !c.withTime);
        EXPECT_EQ(l.cloud->isGpsTimeRelative(), !c.withTime);
        ASSERT_EQ(l.cloud->gpsTimes().size(), l.cloud->size());
        EXPECT_EQ(l.cloud->gpsTimes().front(), l.trajectory->points().front().time);
        EXPECT_EQ(l.cloud->gpsTimes().back(), last);
    }
}

TEST(E57Format, IntensitiesReturnsAndBadPoses)
{
    TempDir dir;
    const QString path = dir.filePath(QStringLiteral("one.e57"));
    writeScans(QFile::encodeName(path).toStdString(), 1, true);
    const Loaded l = loadE57(path);
    ASSERT_EQ(l.result.code, 1);
    // 255 -> 65535 and 128 -> 32896 over the limits 0..255.
    ASSERT_EQ(l.cloud->intensities().size(), 2u);
    EXPECT_EQ(l.cloud->intensities()[0], 65535);
    EXPECT_EQ(l.cloud->intensities()[1], 32896);
    // Return 1 of 2 -> 0x12; a record with return count 0 is kept.
    ASSERT_EQ(l.cloud->returns().size(), 2u);
    EXPECT_EQ(l.cloud->returns()[0], 0x12);
    EXPECT_EQ(l.cloud->returns()[1], 0x00);

    const QString bad = dir.filePath(QStringLiteral("bad.e57"));
    writeScans(QFile::encodeName(bad).toStdString(), 2, true, true);
    const Loaded refused = loadE57(bad);
    EXPECT_EQ(refused.result.code, 4);
    ASSERT_EQ(refused.result.messages.size(), 1);
    EXPECT_TRUE(refused.result.messages[0].contains(QLatin1String("north")));
}

TEST(E57Format, SaveRoundTripsEveryField)
{
    TempDir dir;
    std::vector<PointXYZRGBL> points;
    for (int i = 0; i < 3000; ++i) {
        PointXYZRGBL p = pointAt(float(i) * 0.01f, float(i % 7), -float(i % 13), std::uint8_t(i), std::uint8_t(i * 3),
                                 std::uint8_t(i * 7));
        p.normalX = 0.0f;
        p.normalY = 2.0f; // renormalised to length 1
        p.normalZ = 0.0f;
        points.push_back(p);
    }
    auto cloud = makeCloud<HolmvarenPointCloud>(Origin{1000.0, 2000.0, 30.0}, points);
    cloud->setHasNormals(true);
    for (int i = 0; i < 3000; ++i) {
        cloud->intensities().push_back(std::uint16_t(i * 20));
        cloud->returns().push_back(std::uint8_t(((i % 3) << 4) | 3));
    }
    const QString path = dir.filePath(QStringLiteral("site.2024.e57"));
    E57LoadSaveFormat format;
    LoadSaveOptions options = optionsFor(path);
    const LoadSaveResult saved = format.save(options, *cloud);
    ASSERT_EQ(saved.code, 1) << saved.messages.join(' ').toStdString();

    {
        e57::ImageFile file(QFile::encodeName(path).toStdString(), "r");
        const e57::StructureNode root = file.root();
        const e57::StructureNode scan(e57::VectorNode(root.get("data3D")).get(0));
        EXPECT_EQ(e57::StringNode(scan.get("name")).value(), "site.2024");
        const std::string guid = e57::StringNode(root.get("guid")).value();
        EXPECT_EQ(guid.size(), 38u);
        EXPECT_EQ(guid.find_first_not_of("{}-0123456789abcdef"), std::string::npos);
        EXPECT_NE(guid, e57::StringNode(scan.get("guid")).value());
        static const char *const order[] = {"guid", "name", "description", "sensorSoftwareVersion",
                                            "cartesianBounds", "intensityLimits", "indexBounds", "points"};
        ASSERT_EQ(scan.childCount(), 8);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(scan.get(i).elementName(), order[i]);
        EXPECT_EQ(e57::FloatNode(scan.get("cartesianBounds/xMinimum")).value(), 1000.0);
        EXPECT_EQ(e57::IntegerNode(scan.get("indexBounds/returnMaximum")).value(), 3);
    }

    const Loaded l = loadE57(path);
    ASSERT_EQ(l.result.code, 1) << l.result.messages.join(' ').toStdString();
    ASSERT_EQ(l.cloud->size(), 3000u);
    EXPECT_TRUE(l.cloud->hasNormals());
    for (std::size_t i = 0; i < 3000; ++i) {
        ASSERT_LT((worldOf(*l.cloud, i) - worldOf(*cloud, i)).norm(), 1e-4) << i;
        const PointXYZRGBL &a = l.cloud->point(i), &b = cloud->point(i);
        ASSERT_EQ(a.red, b.red);
        ASSERT_EQ(a.green, b.green);
        ASSERT_EQ(a.blue, b.blue);
        ASSERT_FLOAT_EQ(a.normalY, 1.0f);
        ASSERT_EQ(l.cloud->returns()[i], cloud->returns()[i]) << i;
        // Intensities come back scaled from 0..max onto 0..65535.
        ASSERT_EQ(l.cloud->intensities()[i], std::uint16_t(double(cloud->intensities()[i]) * 65535.0 / 59980.0)) << i;
    }
}

TEST(E57Format, EmptyCloudAndFailedSaveKeepTheOldFile)
{
    TempDir dir;
    const QString path = dir.filePath(QStringLiteral("empty.e57"));
    auto cloud = makeCloud<HolmvarenPointCloud>(Origin{5.0, 6.0, 7.0}, {});
    E57LoadSaveFormat format;
    LoadSaveOptions options = optionsFor(path);
    ASSERT_EQ(format.save(options, *cloud).code, 1);
    {
        e57::ImageFile file(QFile::encodeName(path).toStdString(), "r");
        const e57::StructureNode scan(e57::VectorNode(file.root().get("data3D")).get(0));
        EXPECT_EQ(e57::FloatNode(scan.get("cartesianBounds/xMinimum")).value(), 5.0);
        EXPECT_EQ(e57::FloatNode(scan.get("cartesianBounds/zMaximum")).value(), 7.0);
        EXPECT_EQ(e57::IntegerNode(scan.get("intensityLimits/intensityMaximum")).value(), 0);
        EXPECT_EQ(e57::CompressedVectorNode(scan.get("points")).childCount(), 0);
    }
    const Loaded l = loadE57(path);
    EXPECT_EQ(l.result.code, 1);
    EXPECT_EQ(l.cloud->size(), 0u);

    LoadSaveOptions nowhere = optionsFor(dir.filePath(QStringLiteral("no/folder/x.e57")));
    const LoadSaveResult failed = format.save(nowhere, *cloud);
    EXPECT_EQ(failed.code, 4);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(E57Format, PinholeImagesBecomeExternalViews)
{
    KORVENDA_SHARED_DATA_OR_SKIP(path, QString(Self) + "PinholeImageWithDistortionParameters.e57");
    E57LoadSaveFormat format;
    LoadSaveOptions options = optionsFor(path);
    auto group = std::make_shared<HolmvarenExternalViewGroup>(QStringLiteral("g"));
    const LoadSaveResult result = format.loadExternalImages(options, group);
    ASSERT_EQ(result.code, 1) << result.messages.join(' ').toStdString();
    ASSERT_EQ(group->externalViews().size(), 3u);
    for (const auto &view : group->externalViews()) {
        const auto *image = dynamic_cast<const HolmvarenExternalView::EmbeddedPinholeImage *>(view->image());
        ASSERT_NE(image, nullptr);
        EXPECT_GT(image->data.size(), 0);
        EXPECT_EQ(image->format, QByteArray("jpeg"));
        EXPECT_EQ(image->data.size(), 375);
        EXPECT_EQ(image->parameters.focal_length, 0.0); // the file stores zeros
        // A rotation: orthonormal with determinant 1.
        EXPECT_NEAR(view->rotation().determinant(), 1.0, 1e-9);
    }
    // The full load brings the same views with the points.
    const Loaded l = loadE57(path);
    EXPECT_EQ(l.result.code, 1);
    const e57::ImageFile probe(QFile::encodeName(path).toStdString(), "r");
    EXPECT_TRUE(probe.root().isDefined("images2D"));
}

TEST(E57Format, IndependentCheckerAcceptsOurFiles)
{
    const QString checker = QStringLiteral(KORVENDA_SOURCE_DIR "/tests/peers/e57check.py");
    if (!QFile::exists(QStringLiteral("/usr/bin/python3")) || !QFile::exists(checker))
        GTEST_SKIP() << "python3 or tests/peers/e57check.py missing";
    TempDir dir;
    std::vector<PointXYZRGBL> points;
    for (int i = 0; i < 5000; ++i)
        points.push_back(pointAt(float(i), float(i) * 0.5f, 1.0f, 10, 20, 30));
    auto cloud = makeCloud<HolmvarenPointCloud>(Origin{1.0, 2.0, 3.0}, points);
    const QString path = dir.filePath(QStringLiteral("checked.e57"));
    E57LoadSaveFormat format;
    LoadSaveOptions options = optionsFor(path);
    ASSERT_EQ(format.save(options, *cloud).code, 1);
    QByteArray out;
    EXPECT_EQ(runTool(QStringLiteral("/usr/bin/python3"), {checker, path, QStringLiteral("--export")}, &out), 0)
        << out.toStdString();
    EXPECT_EQ(out.trimmed(), QByteArray("ok"));
    // A file of another program passes the general checks.
    const QString other = sharedDataPath(QStringLiteral("pointclouds/e57/pdal/A_B.e57"));
    if (!other.isEmpty()) {
        EXPECT_EQ(runTool(QStringLiteral("/usr/bin/python3"), {checker, other}), 0);
    }
    const QString bad = sharedDataPath(QString(Self) + "bad-crc.e57");
    if (!bad.isEmpty()) {
        EXPECT_EQ(runTool(QStringLiteral("/usr/bin/python3"), {checker, bad}), 1);
    }
}

TEST(E57Format, ScalesIntensitiesAndColoursAndDropsInvalidRecords)
{
    TempDir dir;
    const QString path = dir.filePath(QStringLiteral("scaled.e57"));
    {
        e57::ImageFile file(QFile::encodeName(path).toStdString(), "w");
        e57::VectorNode data3D(file, true);
        file.root().set("data3D", data3D);
        e57::StructureNode scan(file);
        data3D.append(scan);
        e57::StructureNode proto(file);
        for (const char *axis : {"cartesianX", "cartesianY", "cartesianZ"})
            proto.set(axis, e57::FloatNode(file, 0.0));
        proto.set("cartesianInvalidState", e57::IntegerNode(file, 0, 0, 2));
        proto.set("intensity", e57::FloatNode(file, 0.0, e57::PrecisionSingle, 0.0, 1.0));
        // Colour fields of 10 bits and no colour limits: scaled from the field bounds.
        for (const char *c : {"colorRed", "colorGreen", "colorBlue"})
            proto.set(c, e57::IntegerNode(file, 0, 0, 1023));
        e57::CompressedVectorNode points(file, proto, e57::VectorNode(file, true));
        scan.set("points", points);
        double x[4] = {1, 2, 3, 4};
        int32_t state[4] = {0, 0, 2, 0};
        float intensity[4] = {0.5f, 0.0f, 0.7f, 1.0f};
        int32_t red[4] = {1023, 300, 5, 0};
        std::vector<e57::SourceDestBuffer> buffers{{file, "cartesianX", x, 4},         {file, "cartesianY", x, 4},
                                                   {file, "cartesianZ", x, 4},         {file, "cartesianInvalidState", state, 4},
                                                   {file, "intensity", intensity, 4},  {file, "colorRed", red, 4},
                                                   {file, "colorGreen", red, 4},       {file, "colorBlue", red, 4}};
        e57::CompressedVectorWriter writer = points.writer(buffers);
        writer.write(4);
        writer.close();
        file.close();
    }
    const Loaded l = loadE57(path);
    ASSERT_EQ(l.result.code, 1) << l.result.messages.join(' ').toStdString();
    // The record invalid in its only representation is dropped, not placed at the scanner.
    ASSERT_EQ(l.cloud->size(), 3u);
    EXPECT_NEAR(worldOf(*l.cloud, 2).x(), 4.0, 1e-6);
    // Limits (0, 1): 0.5 -> 32767, 1 -> 65535.
    ASSERT_EQ(l.cloud->intensities().size(), 3u);
    EXPECT_EQ(l.cloud->intensities()[0], 32767);
    EXPECT_EQ(l.cloud->intensities()[1], 0);
    EXPECT_EQ(l.cloud->intensities()[2], 65535);
    // 1023 -> 255, 300 -> 75 (not the low byte 44).
    EXPECT_EQ(l.cloud->point(0).red, 255);
    EXPECT_EQ(l.cloud->point(1).green, 75);
    EXPECT_EQ(l.cloud->point(2).blue, 0);
}

TEST(E57Format, TheFullCloudLoadReachesTheImagesAndTrajectory)
{
    TempDir dir;
    const QString path = dir.filePath(QStringLiteral("two.e57"));
    writeScans(QFile::encodeName(path).toStdString(), 2, true);
    HolmvarenPointCloud::Ptr cloud;
    std::shared_ptr<HolmvarenExternalViewGroup> group;
    std::shared_ptr<HolmvarenTrajectory> trajectory;
    const LoadSaveResult result = HolmvarenPointCloud::load(pointCloudFormatForFile(path), cloud, group, trajectory,
                                                            path, nullptr, CsHandler::defaultHandler());
    EXPECT_EQ(result.code, 1);
    ASSERT_TRUE(cloud);
    EXPECT_EQ(cloud->size(), 4u);
    ASSERT_TRUE(trajectory);
    EXPECT_EQ(trajectory->points().size(), 2u);
    EXPECT_FALSE(group); // no images in this file

    KORVENDA_SHARED_DATA_OR_SKIP(pinhole, QString(Self) + "PinholeImageWithDistortionParameters.e57");
    const LoadSaveResult withViews = HolmvarenPointCloud::load(pointCloudFormatForFile(pinhole), cloud, group,
                                                               trajectory, pinhole, nullptr, CsHandler::defaultHandler());
    EXPECT_EQ(withViews.code, 1);
    ASSERT_TRUE(group);
    EXPECT_EQ(group->externalViews().size(), 3u);
}
