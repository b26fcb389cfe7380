#include "io/scene/PinholeSceneExport.h"

#include "SceneRendering.h"
#include "camera/CameraIntrinsicParameters.h"
#include "camera/Pinhole.h"
#include "camera/PinholeBrownT2.h"
#include "camera/PinholeFisheye.h"
#include "camera/PinholeRadialK3.h"
#include "camera/Shutter.h"
#include "camera/SphericalCamera.h"
#include "camera/mvg/ImageFile.h"
#include "core/Approximator.h"
#include "io/scene/SceneFiles.h"

#include "tests/common/TestHelpers.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>

using korvenda::test::TempDir;
using scene_test::render;

namespace {

constexpr int kWidth = 320, kHeight = 240;

struct CameraCase
{
    const char *name;
    std::function<CameraModel *()> make;
    bool rolling;
};

std::vector<CameraCase> cameraCases()
{
    return {
        {"radial k3", [] { return new PinholeRadialK3(kWidth, kHeight, nullptr, 260, 163, 118, -0.12, 0.04, -0.01); }, false},
        {"brown t2", [] { return new PinholeBrownT2(kWidth, kHeight, nullptr, 260, 158, 122, -0.1, 0.03, 0.0, 0.002, -0.001); }, false},
        {"fisheye", [] { return new PinholeFisheye(kWidth, kHeight, nullptr, 240, 160, 120, 0.03, -0.01, 0.002, 0.0); }, false},
        {"rolling radial k3", [] { return new PinholeRadialK3(kWidth, kHeight, nullptr, 260, 163, 118, -0.08, 0.0, 0.0); }, true},
    };
}

// One aligned view of the ground with tie points; its image is rendered through the camera.
std::unique_ptr<Bundle> groundScene(CameraModel *camera, bool rolling, const QString &imagePath)
{
    if (rolling)
        camera->setShutter(new RollingShutter);
    camera->updateIntrinsic();
    auto bundle = std::make_unique<Bundle>();
    CameraIntrinsicParameters parameters;
    parameters.camera.reset(camera);
    bundle->intrinsics[0] = parameters;
    Pose pose = scene_test::nadirPose(Eigen::Vector3d(0.3, -0.2, 10));
    if (rolling)
        pose.motion() = Pose::Motion(Eigen::AngleAxisd(0.02, Eigen::Vector3d::UnitZ()), Eigen::Vector3d(0.15, 0.05, 0));
    bundle->poses[0] = pose;
    bundle->views[0] = Bundle::View{imagePath, 0, 0, 0};
    scene_test::addGroundTiePoints(*bundle, *camera, pose, 40);
    Bundle::GroundControlPoint gcp;
    gcp.position = scene_test::groundPointAt(*camera, pose, Eigen::Vector2d(200, 150));
    gcp.observations[0].position = Eigen::Vector2d(200, 150);
    bundle->ground_control_points[0] = gcp;
    return bundle;
}

} // namespace

// Every camera of the pinhole family, global and rolling shutter: the export
// is the pinhole render of the same pose, and every transferred observation
// is the pinhole projection of its point.
TEST(PinholeSceneExport, MatchesThePinholeRenderAndMovesObservations)
{
    for (const CameraCase &c : cameraCases()) {
        SCOPED_TRACE(c.name);
        TempDir images, output;
        auto source = groundScene(c.make(), c.rolling, "flight/v0.png");
        const CameraModel &camera = *source->intrinsics.at(0).camera;
        ASSERT_TRUE(QDir().mkpath(images.filePath("flight")));
        ASSERT_TRUE(writeRgbImage(images.filePath("flight/v0.png"), render(camera, source->poses.at(0))));

        Bundle target;
        convertToPinholeScene(*source, &target, 0.0f, false, true, images.path(), output.path(), 90, nullptr);
        const auto *pinhole = dynamic_cast<const Pinhole *>(target.intrinsics.at(0).camera.get());
        ASSERT_TRUE(pinhole);
        EXPECT_EQ(typeid(*pinhole), typeid(Pinhole));
        EXPECT_FALSE(target.poses.at(0).hasMotion());

        for (const auto &[id, landmark] : target.landmarks) {
            const Eigen::Vector2d expected = pinhole->project(target.poses.at(0).transformAt(landmark.position, 0.0));
            EXPECT_LT((landmark.observations.at(0).position - expected).norm(), 0.1) << id;
        }
        const auto &gcp = target.ground_control_points.at(0);
        EXPECT_LT((gcp.observations.at(0).position - pinhole->project(target.poses.at(0).transformAt(gcp.position, 0.0))).norm(), 0.1);

        mvg::image::Image<mvg::image::RGBColor> exported;
        ASSERT_TRUE(readImageRgb(output.filePath("flight/v0.png"), exported));
        const auto truth = render(*pinhole, target.poses.at(0));
        EXPECT_LT(scene_test::meanDifference(exported, truth, 12), 1.0);
    }
}

TEST(PinholeSceneExport, LevelsAndPrincipalPoint)
{
    Bundle source;
    auto *camera = new PinholeRadialK3(4001, 3000, nullptr, 3000, 2010, 1490, -0.1, 0, 0);
    camera->updateIntrinsic();
    source.intrinsics[0].camera.reset(camera);
    auto *big = new Pinhole(6000, 4000, nullptr, 4000, 3010, 2020);
    big->updateIntrinsic();
    source.intrinsics[1].camera.reset(big);
    auto *sphere = new SphericalCamera(2000, 1000);
    source.intrinsics[2].camera.reset(sphere);

    Bundle halved;
    convertToPinholeScene(source, &halved, 1.0f, false, false, QString(), QString(), 90, nullptr);
    const auto &h = static_cast<const Pinhole &>(*halved.intrinsics.at(0).camera);
    EXPECT_EQ(h.width(), 2000);
    EXPECT_EQ(h.height(), 1500);
    EXPECT_DOUBLE_EQ(h.focalLength(), 1500);
    EXPECT_DOUBLE_EQ(h.principalPointX(), 1005);
    EXPECT_TRUE(dynamic_cast<const SphericalCamera *>(halved.intrinsics.at(2).camera.get()));

    Bundle centred;
    convertToPinholeScene(source, &centred, 0.0f, true, false, QString(), QString(), 90, nullptr);
    const auto &cc = static_cast<const Pinhole &>(*centred.intrinsics.at(1).camera);
    EXPECT_DOUBLE_EQ(cc.principalPointX(), 2999.5);
    EXPECT_DOUBLE_EQ(cc.principalPointY(), 1999.5);
    EXPECT_EQ(cc.width(), 6000);
}

TEST(PinholeSceneExport, OutputsStayBelowTheirFolderAndSourcesAreKept)
{
    TempDir images, output;
    auto source = groundScene(new PinholeRadialK3(kWidth, kHeight, nullptr, 260, 160, 120, -0.1, 0, 0), false, "v0.png");
    const CameraModel &camera = *source->intrinsics.at(0).camera;
    ASSERT_TRUE(writeRgbImage(images.filePath("v0.png"), render(camera, source->poses.at(0))));
    // The export into the image folder itself must not overwrite the source.
    const QByteArray before = korvenda::test::readFile(images.filePath("v0.png"));
    convertToPinholeScene(*source, nullptr, 0.0f, false, false, images.path(), images.path(), 90, nullptr);
    EXPECT_EQ(korvenda::test::readFile(images.filePath("v0.png")), before);

    // Stored paths that would leave the output folder are not written.
    for (const QString &path : {QStringLiteral("../escape.png"), images.filePath("v0.png")}) {
        SCOPED_TRACE(path.toStdString());
        source->views[0].image_path = path;
        convertToPinholeScene(*source, nullptr, 0.0f, false, false, images.path(), output.path(), 90, nullptr);
        EXPECT_TRUE(QDir(output.path()).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty());
        EXPECT_FALSE(QFile::exists(QDir(output.path()).filePath("../escape.png")));
    }

    // A rolling-shutter view with fewer than three tie points cannot be compensated.
    auto rolling = groundScene(new PinholeRadialK3(kWidth, kHeight, nullptr, 260, 160, 120, -0.1, 0, 0), true, "v0.png");
    rolling->landmarks.erase(rolling->landmarks.begin(), std::next(rolling->landmarks.begin(), long(rolling->landmarks.size()) - 2));
    EXPECT_THROW(convertToPinholeScene(*rolling, nullptr, 0.0f, false, true, images.path(), output.path(), 90, nullptr),
                 std::runtime_error);
}

TEST(PinholeSceneExport, RestrictBundleToViews)
{
    auto source = groundScene(new Pinhole(kWidth, kHeight, nullptr, 260, 160, 120), false, "v0.png");
    source->views[1] = Bundle::View{"v1.png", 1, 1, 1};
    source->poses[1] = scene_test::nadirPose(Eigen::Vector3d(2, 0, 10));
    source->intrinsics[1].camera.reset(new Pinhole(kWidth, kHeight, nullptr, 250, 160, 120));
    source->landmarks[0].observations[1].position = Eigen::Vector2d(10, 10);
    Bundle only;
    restrictBundleToViews(*source, {1}, only);
    EXPECT_EQ(only.views.size(), 1u);
    EXPECT_EQ(only.poses.count(0), 0u);
    EXPECT_EQ(only.intrinsics.count(0), 0u);
    ASSERT_EQ(only.landmarks.size(), 1u);
    EXPECT_EQ(only.landmarks.begin()->second.observations.count(1), 1u);
}
