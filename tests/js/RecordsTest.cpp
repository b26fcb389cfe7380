#include "js/ImageData.h"
#include "js/JsBundle.h"
#include "js/TelemetryData.h"

#include "camera/Bundle.h"
#include "camera/PinholeBrownT2.h"
#include "camera/PinholeRadialK1.h"
#include "camera/SphericalCamera.h"
#include "core/Approximator.h"
#include "model/HolmvarenImageSet.h"
#include "tests/js/ScriptRunner.h"

#include <QDir>

#include <Eigen/Geometry>

#include <gtest/gtest.h>

using korvenda::test::ScriptRunner;

namespace {

// Publishes object in the runner's engine under name; the test keeps ownership.
void publish(ScriptRunner &runner, const QString &name, QObject *object)
{
    QJSEngine &engine = runner.engine().scriptEngine();
    engine.globalObject().setProperty(name, engine.newQObject(object));
}

std::shared_ptr<CameraModel> brown()
{
    return std::make_shared<PinholeBrownT2>(400, 300, 500.0, 200.0, 150.0);
}

// Three views: 0 with a Brown camera and a rotated pose, 1 without pose,
// 2 with the identity pose, an adjusted intrinsic without camera and a K1
// camera as prior.
std::shared_ptr<Bundle> threeViews()
{
    auto bundle = std::make_shared<Bundle>();
    for (Bundle::Id id = 0; id < 3; ++id)
        bundle->views[id] = Bundle::View{QStringLiteral("img%1.jpg").arg(id), id, id, id};
    bundle->intrinsics[0].camera = brown();
    bundle->intrinsics[1].camera = brown();
    bundle->intrinsics[2];
    bundle->intrinsics_prior[2].camera = std::make_shared<PinholeRadialK1>(400, 300, nullptr, 480.0, 201.0, 151.0, 0.01);
    const Eigen::Matrix3d rotation = Eigen::AngleAxisd(0.3, Eigen::Vector3d(1, 2, 3).normalized()).toRotationMatrix();
    bundle->poses.emplace(0, Pose(rotation, Eigen::Vector3d(1, 2, 3)));
    bundle->poses.emplace(2, Pose(Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero()));
    return bundle;
}

} // namespace

TEST(ScriptBundle, CamerasFollowTheViewsWithNullForUnalignedOnes)
{
    ScriptRunner runner;
    const std::shared_ptr<Bundle> bundle = threeViews();
    Holmvaren::js::JsBundle jsBundle(bundle);
    publish(runner, QStringLiteral("bundle"), &jsBundle);
    EXPECT_EQ(runner.logged(QStringLiteral(
                  "var c = bundle.cameras; console.log(c.length, c[1], c[0].id, c[2].id);"
                  "var a = c[0].center, b = c[0].center; a.x = 9; console.log(a === b, b.x, b.y, b.z);"
                  "console.log(JSON.stringify(c[2].rotation));"
                  "console.log(Object.keys(c[0].parameters).join(), c[0].parameters.focalLength);"
                  "console.log(Object.keys(c[2].parameters).join(), c[2].parameters.k1);")),
              (QStringList{"3 null 0 2", "false 1 2 3", "[[1,0,0],[0,1,0],[0,0,1]]",
                           "focalLength,ppx,ppy,k1,k2,k3,t1,t2 500", "focalLength,ppx,ppy,k1 0.01"}));

    // Rows of the world-to-camera rotation, not its columns.
    const Eigen::Matrix3d &r = bundle->poses.at(0).rotation();
    EXPECT_EQ(runner.logged(QStringLiteral("console.log(bundle.cameras[0].rotation[0][1])")),
              QStringList{QString::number(r(0, 1), 'g', 17)});

    bundle->intrinsics[0].camera = std::make_shared<SphericalCamera>(400, 200);
    EXPECT_EQ(runner.logged(QStringLiteral("console.log(Object.keys(bundle.cameras[0].parameters).length)")),
              QStringList{QStringLiteral("0")});
}

TEST(ScriptBundle, CamerasOfAGoneBundleRaiseReferenceErrors)
{
    ScriptRunner runner;
    auto bundle = threeViews();
    Holmvaren::js::JsBundle jsBundle(bundle);
    publish(runner, QStringLiteral("bundle"), &jsBundle);
    ASSERT_TRUE(runner.run(QStringLiteral("var camera = bundle.cameras[0];")));
    bundle.reset();
    EXPECT_EQ(runner.logged(QStringLiteral("try { camera.center } catch (e) { console.log(e) }")),
              QStringList{QStringLiteral("ReferenceError: This object is no longer referencing valid C++ object")});
}

TEST(ScriptTelemetry, ReadsAndWritesThePriorInPlace)
{
    ScriptRunner runner;
    auto bundle = std::make_shared<Bundle>();
    bundle->poses_prior[7] = PosePrior(3);
    bundle->poses_prior[7].setPosition(10, 20, 30);
    Holmvaren::js::TelemetryData record(bundle, 3, 7, nullptr);
    publish(runner, QStringLiteral("t"), &record);
    EXPECT_EQ(runner.logged(QStringLiteral(
                  "console.log(t.id, t.x, t.y, t.z, t.pitch, t.heightAboveGroundLevel);"
                  "t.pitch = -45; console.log(t.pitch);"
                  "try { t.setPrecision({x: 1, y: 1, z: 1}) } catch (e) { console.log(e) }"
                  "t.setPrecision(Vector3(0.05, 0.05, 0.1)); var p = t.getPrecision(); console.log(p.x, p.y, p.z);")),
              (QStringList{"3 10 20 30 -90 NaN", "-45", "TypeError: 'precision' is not a Vector3", "0.05 0.05 0.1"}));
    EXPECT_EQ(bundle->poses_prior.at(7).pitch, -45.0);
    EXPECT_EQ(bundle->poses_prior.at(7).position_precision.z(), 0.1);
}

TEST(ScriptImages, RecordsReadTheImageSet)
{
    const QString tool = QStringLiteral(KORVENDA_SAMPLE_IMAGES);
    korvenda::test::TempDir photos;
    ASSERT_EQ(korvenda::test::runTool(tool, {photos.path()}), 0);
    auto imageSet = std::make_shared<HolmvarenImageSet>();
    Approximator::RunControl control;
    Approximator::Keys keys(control);
    Approximator::Proxy proxy(&keys);
    HolmvarenImageSet::loadImagesFromDirectory(*imageSet, QDir(photos.path()), proxy);
    ASSERT_FALSE(imageSet->bundle()->views.empty());

    ScriptRunner runner;
    Holmvaren::js::ImageData image(imageSet, 0, nullptr);
    publish(runner, QStringLiteral("image"), &image);
    const QString script = QStringLiteral("console.log(image.id, image.name, image.path === '%1');"
                                          "image.enabled = false; console.log(image.enabled);"
                                          "var m = image.metadata;"
                                          "console.log(m.width, m.height, typeof m.gps.latitude, m.gimbal.pitch);")
                               .arg(photos.filePath("sample_01.jpg"));
    EXPECT_EQ(runner.logged(script), (QStringList{"0 sample_01 true", "false", "1024 768 number -90"}));
    EXPECT_FALSE(imageSet->imageMetadata(0)->isEnabled());
}
