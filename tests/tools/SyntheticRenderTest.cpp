#include "tools/synthetic/Observe.h"
#include "tools/synthetic/PresetFolder.h"
#include "tools/synthetic/Render.h"
#include "tools/synthetic/SceneFolder.h"
#include "tools/synthetic/TruthJson.h"

#include "tests/common/TestHelpers.h"

#include <QDir>
#include <QDirIterator>
#include <QImage>

#include <apriltag/apriltag.h>
#include <apriltag/tag16h5.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace synthetic;

namespace {

// A camera straight above a point, image top towards north.
Pose above(const Eigen::Vector3d &point, double height, double yaw = 0.0)
{
    Pose pose;
    pose.centre = point + Eigen::Vector3d(0.0, 0.0, height);
    pose.rotation = rotationFromAngles(yaw, -90.0, 0.0);
    return pose;
}

const TargetTruth &targetNamed(const World &world, const std::string &name)
{
    for (const TargetTruth &t : world.targets)
        if (t.name == name)
            return t;
    throw std::runtime_error("no target " + name);
}

int grey(const QImage &image, const Eigen::Vector2d &pixel)
{
    return qGray(image.pixel(static_cast<int>(std::lround(pixel.x())), static_cast<int>(std::lround(pixel.y()))));
}

} // namespace

TEST(SyntheticRender, DepthMapsAreTheCameraDepthOfTheSurface)
{
    // The plane with a box: away from the box the depth is the analytic
    // distance to z = 0; everywhere it is where the pixel's ray meets the world.
    const World world = planeWithBox();
    Intrinsics camera = Intrinsics::make(CameraType::RadialK1, 96, 72, 80.0);
    camera.parameters[3] = -0.1;
    Pose pose;
    pose.centre = Eigen::Vector3d(1.0, -3.0, 2.5);
    pose.rotation = lookAt(pose.centre, Eigen::Vector3d(0.0, 0.0, 0.3), 3.0);
    RenderOptions options;
    options.depth = true;
    options.supersampling = 1;
    options.threads = 2;
    const RenderedView view = render(world, camera, pose, options);
    ASSERT_EQ(view.depth.size(), 96u * 72u);
    int onPlane = 0, onBox = 0;
    for (int y = 0; y < 72; y += 5)
        for (int x = 0; x < 96; x += 5) {
            const Ray ray = pixelRay(camera, pose, Eigen::Vector2d(x, y));
            const float depth = view.depth[static_cast<std::size_t>(y) * 96 + x];
            // The depth scales the unit bearing to the surface point.
            const Eigen::Vector3d bearing = camera.unproject(Eigen::Vector2d(x, y));
            const Eigen::Vector3d point = pose.rotation.transpose() * (bearing / bearing.z() * depth) + pose.centre;
            const double planeDistance = -ray.origin.z() / ray.direction.z();
            const Eigen::Vector3d planePoint = ray.origin + planeDistance * ray.direction;
            const bool inBox = planePoint.x() > -0.6 && planePoint.x() < 0.6 && planePoint.y() > -0.5 &&
                               planePoint.y() < 0.5;
            double distance;
            ASSERT_TRUE(world.intersect(ray, 1e9, distance));
            EXPECT_NEAR((point - (ray.origin + distance * ray.direction)).norm(), 0.0, 1e-5 * distance);
            if (!inBox && std::abs(planeDistance - distance) < 1e-6) {
                EXPECT_NEAR(depth, pose.toCamera(planePoint, 0.0).z(), 1e-5 * depth);
                ++onPlane;
            } else {
                ++onBox;
            }
        }
    EXPECT_GT(onPlane, 100);
    EXPECT_GT(onBox, 5);
}

TEST(SyntheticRender, PfmRoundTrips)
{
    korvenda::test::TempDir dir;
    const std::vector<float> values{0.0f, 1.5f, -2.25f, 3.0e6f, 7.0f, 8.5f};
    ASSERT_TRUE(writePfm(dir.filePath("a.pfm"), 3, 2, values));
    const QByteArray bytes = korvenda::test::readFile(dir.filePath("a.pfm"));
    EXPECT_TRUE(bytes.startsWith("Pf\n3 2\n-1\n"));
    // The bottom row comes first in the file.
    float first;
    std::memcpy(&first, bytes.constData() + 10, 4);
    EXPECT_EQ(first, 3.0e6f);
    int width = 0, height = 0;
    EXPECT_EQ(readPfm(dir.filePath("a.pfm"), width, height), values);
    EXPECT_EQ(width, 3);
    EXPECT_EQ(height, 2);
    korvenda::test::writeFile(dir.filePath("b.pfm"), "Pf\n3 2\n-1\n1234");
    EXPECT_THROW(readPfm(dir.filePath("b.pfm"), width, height), std::runtime_error);
}

TEST(SyntheticRender, AprilTagDetectorFindsEveryTagAtItsTruthCentre)
{
    const World world = surveySite(3);
    const Intrinsics camera = Intrinsics::make(CameraType::Pinhole, 320, 240, 300.0);
    std::unique_ptr<apriltag_family_t, decltype(&tag16h5_destroy)> family(tag16h5_create(), &tag16h5_destroy);
    std::unique_ptr<apriltag_detector_t, decltype(&apriltag_detector_destroy)> detector(apriltag_detector_create(),
                                                                                       &apriltag_detector_destroy);
    apriltag_detector_add_family(detector.get(), family.get());
    detector->quad_decimate = 1.0;
    detector->nthreads = 1;
    int checked = 0;
    for (const char *name : {"1", "2", "3", "4"}) {
        SCOPED_TRACE(name);
        const TargetTruth &target = targetNamed(world, name);
        // Off-centre and turned, so that the tag is not on the image axis.
        Pose pose = above(target.centre + Eigen::Vector3d(1.2, -0.8, 0.0), 9.0, 25.0 * checked);
        Eigen::Vector2d truth;
        ASSERT_TRUE(observe(camera, pose, world, target.centre, truth));
        RenderOptions options;
        options.supersampling = 4;
        options.threads = 2;
        const QImage image = render(world, camera, pose, options).image.convertToFormat(QImage::Format_Grayscale8);
        image_u8_t *u8 = image_u8_create(image.width(), image.height());
        for (int y = 0; y < image.height(); ++y)
            std::memcpy(u8->buf + y * u8->stride, image.constScanLine(y), static_cast<std::size_t>(image.width()));
        zarray_t *detections = apriltag_detector_detect(detector.get(), u8);
        bool found = false;
        for (int i = 0; i < zarray_size(detections); ++i) {
            apriltag_detection_t *d;
            zarray_get(detections, i, &d);
            if (d->id != target.tagId || d->hamming > 0)
                continue;
            // The detector's pixel centres are at half-integers.
            const Eigen::Vector2d centre(d->c[0] - 0.5, d->c[1] - 0.5);
            EXPECT_LT((centre - truth).norm(), 0.3) << centre.transpose() << " vs " << truth.transpose();
            found = true;
        }
        apriltag_detections_destroy(detections);
        image_u8_destroy(u8);
        EXPECT_TRUE(found);
        ++checked;
    }
}

TEST(SyntheticRender, CirclesAndRollingShutterMarkersSitWhereTheTruthSays)
{
    const World world = surveySite(3);
    const TargetTruth &circle = targetNamed(world, "C1");
    Intrinsics camera = Intrinsics::make(CameraType::BrownT2, 320, 240, 280.0);
    camera.parameters = {280.0, 161.0, 118.5, -0.1, 0.02, 0.0, 0.001, -0.0005};
    RenderOptions options;
    options.supersampling = 2;
    options.threads = 2;

    // A global shutter from several places: the disc's centre is dark, a
    // point just outside the disc light.
    for (const Eigen::Vector3d &offset : {Eigen::Vector3d(0, 0, 0), Eigen::Vector3d(3, 2, 0), Eigen::Vector3d(-4, 1, 0)}) {
        const Pose pose = above(circle.centre + offset, 10.0, 10.0);
        const QImage image = render(world, camera, pose, options).image;
        Eigen::Vector2d centre, rim;
        ASSERT_TRUE(observe(camera, pose, world, circle.centre, centre));
        ASSERT_TRUE(projectPoint(camera, pose, circle.centre + Eigen::Vector3d(0.4, 0.0, 0.0), rim));
        EXPECT_LT(grey(image, centre), 60);
        EXPECT_GT(grey(image, rim), 150);
    }

    // A fast rolling shutter: the marker lands on the row of its own time,
    // tens of rows away from where a global shutter would have put it.
    camera.rollingShutter = true;
    camera.readoutTime = 0.05;
    // The disc is in the lower part of the image, the camera flies east.
    Pose pose = above(circle.centre + Eigen::Vector3d(0.0, 2.5, 0.0), 10.0);
    pose.motionCentre = Eigen::Vector3d(2.0, 0.0, 0.0); // 80 m/s across the readout
    pose.motionRotation = Eigen::Vector3d(0.0, 0.0, 0.02);
    Eigen::Vector2d rolling, still;
    ASSERT_TRUE(observe(camera, pose, world, circle.centre, rolling));
    Intrinsics global = camera;
    global.rollingShutter = false;
    ASSERT_TRUE(projectPoint(global, pose, circle.centre, still));
    ASSERT_GT((rolling - still).norm(), 30.0);
    const QImage image = render(world, camera, pose, options).image;
    EXPECT_LT(grey(image, rolling), 60);
    EXPECT_GT(grey(image, still), 100);
}

TEST(SyntheticRender, VolumesAreTheVolumesOfTheRenderedShapes)
{
    // Integrate the height above the pad under vertical rays on a 5 cm grid,
    // over the shape's footprint and a margin of flat pad.
    const World world = surveySite(3);
    const std::vector<VolumeTruth> volumes = world.volumes();
    ASSERT_EQ(volumes.size(), world.boxes.size() + world.piles.size());
    for (std::size_t i = 0; i < volumes.size(); ++i) {
        const VolumeTruth &volume = volumes[i];
        SCOPED_TRACE(volume.name);
        const Eigen::Vector2d half = i < world.boxes.size()
                                         ? Eigen::Vector2d((world.boxes[i].max - world.boxes[i].min).head<2>() / 2.0)
                                         : Eigen::Vector2d::Constant(world.piles[i - world.boxes.size()].radius);
        constexpr double step = 0.05;
        double sum = 0.0;
        for (double x = volume.centre.x() - half.x() - 0.5; x < volume.centre.x() + half.x() + 0.5; x += step)
            for (double y = volume.centre.y() - half.y() - 0.5; y < volume.centre.y() + half.y() + 0.5; y += step) {
                const Ray down{Eigen::Vector3d(x + step / 2, y + step / 2, 50.0), Eigen::Vector3d(0, 0, -1)};
                double distance;
                ASSERT_TRUE(world.intersect(down, 1e9, distance));
                sum += (50.0 - distance - volume.baseHeight) * step * step;
            }
        EXPECT_NEAR(sum, volume.volume, 0.01 * volume.volume);
    }
    // Stockpile: pi r^2 h / 2.
    EXPECT_NEAR(world.piles.at(0).volume(), 3.14159265358979 * 25.0 * 2.5 / 2.0, 1e-9);
}

TEST(SyntheticRender, TheSameViewRendersTheSameBytesOnAnyThreadCount)
{
    const World world = surveySite(5);
    Intrinsics camera = Intrinsics::make(CameraType::Fisheye, 160, 120, 90.0);
    camera.rollingShutter = true;
    camera.readoutTime = 0.03;
    Pose pose = above(Eigen::Vector3d(2.0, 1.0, 0.0), 15.0, 30.0);
    pose.motionCentre = Eigen::Vector3d(0.2, 0.1, 0.0);
    RenderOptions options;
    options.noise = 2.0;
    options.blur = 0.7;
    options.noiseSeed = 9;
    options.depth = true;
    options.threads = 1;
    const RenderedView one = render(world, camera, pose, options);
    options.threads = 8;
    const RenderedView eight = render(world, camera, pose, options);
    EXPECT_EQ(one.image, eight.image);
    EXPECT_EQ(one.depth, eight.depth);
    options.noiseSeed = 10;
    EXPECT_NE(render(world, camera, pose, options).image, one.image);
}

TEST(SyntheticScene, TruthFileRoundTrips)
{
    const Preset preset = findPreset("site-rolling");
    const SceneTruth truth = buildScene(preset, 4);
    ASSERT_FALSE(truth.targets.empty());
    ASSERT_FALSE(truth.points.empty());
    EXPECT_EQ(truth.volumes.size(), 3u);
    korvenda::test::TempDir dir;
    TruthFiles files;
    files.preset = QStringLiteral("site-rolling");
    files.seed = 4;
    files.depthMaps[1] = QStringLiteral("depth/IMG_0002.pfm");
    ASSERT_TRUE(writeTruth(dir.filePath("truth.json"), truth, files));
    TruthFiles back;
    const SceneTruth read = readTruth(dir.filePath("truth.json"), &back);
    EXPECT_EQ(back.preset, files.preset);
    EXPECT_EQ(back.seed, 4u);
    EXPECT_EQ(back.depthMaps, files.depthMaps);
    ASSERT_EQ(read.views.size(), truth.views.size());
    for (std::size_t i = 0; i < truth.views.size(); ++i) {
        EXPECT_EQ(read.views[i].pose.rotation, truth.views[i].pose.rotation);
        EXPECT_EQ(read.views[i].pose.centre, truth.views[i].pose.centre);
        EXPECT_EQ(read.views[i].pose.motionCentre, truth.views[i].pose.motionCentre);
        EXPECT_EQ(read.views[i].telemetry.latitude, truth.views[i].telemetry.latitude);
        EXPECT_EQ(read.views[i].telemetry.rtk, truth.views[i].telemetry.rtk);
    }
    EXPECT_EQ(read.cameras[0].parameters, truth.cameras[0].parameters);
    EXPECT_TRUE(read.cameras[0].rollingShutter);
    ASSERT_EQ(read.points.size(), truth.points.size());
    EXPECT_EQ(read.points.back().observations.back().pixel, truth.points.back().observations.back().pixel);
    ASSERT_EQ(read.targets.size(), truth.targets.size());
    EXPECT_EQ(read.targets[0].views.size(), truth.targets[0].views.size());
    EXPECT_EQ(read.volumes[2].volume, truth.volumes[2].volume);
    // A damaged file is refused.
    korvenda::test::writeFile(dir.filePath("bad.json"), "{\"format\": \"korvenda-synthetic-truth\", \"views\": [{}]}");
    EXPECT_THROW(readTruth(dir.filePath("bad.json")), std::runtime_error);
}

TEST(SyntheticScene, PresetFoldersHoldImagesDepthAndTruth)
{
    QString error;
    const QString folder = presetFolder(QStringLiteral("plane-box-64"), 1, &error);
    ASSERT_FALSE(folder.isEmpty()) << error.toStdString();
    const SceneTruth truth = readTruth(QDir(folder).filePath("truth.json"));
    ASSERT_EQ(truth.views.size(), 4u);
    for (const ViewTruth &view : truth.views) {
        const QImage image(QDir(folder).filePath("images/" + QString::fromStdString(view.name)));
        EXPECT_EQ(image.size(), QSize(64, 48));
        int width = 0, height = 0;
        const std::vector<float> depth = readPfm(
            QDir(folder).filePath("depth/" + QString::fromStdString(view.name).replace(".png", ".pfm")), width, height);
        EXPECT_EQ(width, 64);
        EXPECT_GT(*std::min_element(depth.begin(), depth.end()), 0.5f);
    }
    // A second call reuses the folder.
    EXPECT_EQ(presetFolder(QStringLiteral("plane-box-64"), 1), folder);
}

TEST(SyntheticScene, OneAndEightThreadsGiveByteIdenticalFolders)
{
    const QString tool = QStringLiteral(KORVENDA_SYNTHETIC_SCENE);
    korvenda::test::TempDir dir;
    for (const QString &preset : {QStringLiteral("plane-box-64"), QStringLiteral("site-rolling")}) {
        SCOPED_TRACE(preset.toStdString());
        for (const QString &threads : {QStringLiteral("1"), QStringLiteral("8")})
            ASSERT_EQ(korvenda::test::runTool(tool, {"--preset", preset, "--seed", "3", "--threads", threads,
                                                     "--views", "1", "--out", dir.filePath(preset + threads)}),
                      0);
        QDirIterator it(dir.filePath(preset + "1"), QDir::Files, QDirIterator::Subdirectories);
        int files = 0;
        while (it.hasNext()) {
            const QString path = it.next();
            const QString relative = QDir(dir.filePath(preset + "1")).relativeFilePath(path);
            EXPECT_EQ(korvenda::test::readFile(path), korvenda::test::readFile(dir.filePath(preset + "8/" + relative)))
                << relative.toStdString();
            ++files;
        }
        EXPECT_GE(files, 4); // image, depth map, truth, GCP files
    }
}
