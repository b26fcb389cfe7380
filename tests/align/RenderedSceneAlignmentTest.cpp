#include "align/BundleAdjustment.h"

#include "align/BundleStatistics.h"
#include "align/pairs/PairwisePairSelector.h"
#include "camera/Bundle.h"
#include "camera/CameraModel.h"
#include "camera/mvg/cameras/IntrinsicBase.h"
#include "core/Approximator.h"
#include "model/HolmvarenImageSet.h"
#include "tests/align/AlignmentAccuracy.h"
#include "tests/common/TestHelpers.h"
#include "tools/synthetic/PresetFolder.h"
#include "tools/synthetic/Presets.h"
#include "tools/synthetic/SceneFolder.h"
#include "tools/synthetic/SyntheticBundle.h"
#include "tools/synthetic/TruthJson.h"
#include "tools/synthetic/World.h"

#include <QDir>

#include <gtest/gtest.h>
#include <omp.h>
#include <tbb/global_control.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

namespace {

// The prior cameras of a run.
enum class Cameras
{
    Free,        // one camera, focal 2 % off, no distortion
    FirstLocked, // the odd views on a second such camera; the first is locked at the truth
    Locked,      // one camera, locked at the truth
};

// A rendered scene of the generator, aligned by the program's own stages
// (SIFT extraction, matching of every pair, global SfM, colouring).
struct RenderedAlignment
{
    synthetic::SceneTruth truth;
    std::unique_ptr<Bundle> result;
    std::vector<double> lockedBefore; // camera 0's parameters before the run
};

RenderedAlignment alignRendered(const QString &folder, int threads, Cameras cameras,
                                HolBundleAdjustmentOptions::OrientateWithTelemetryData telemetry, int featuresLevel,
                                bool telemetryVelocity = false)
{
    RenderedAlignment run;
    run.truth = synthetic::readTruth(QDir(folder).filePath("truth.json"));
    if (cameras == Cameras::FirstLocked) {
        run.truth.cameras.push_back(run.truth.cameras[0]);
        for (std::size_t i = 1; i < run.truth.views.size(); i += 2)
            run.truth.views[i].camera = 1;
    }
    synthetic::BundleOptions bundleOptions;
    bundleOptions.focalError = 0.02;
    bundleOptions.imageFolder = QDir(folder).filePath("images");
    std::unique_ptr<Bundle> bundle = synthetic::makeBundle(run.truth, bundleOptions);
    if (cameras != Cameras::Free) {
        CameraIntrinsicParameters &locked = bundle->intrinsics_prior.at(0);
        locked.camera = synthetic::makeCameraModel(run.truth.cameras[0]);
        locked.camera->setLocked(true);
    }
    run.lockedBefore = bundle->intrinsics_prior.at(0).camera->intrinsic()->getParams();
    // A drone's telemetry may carry its velocity: the true centre motion over
    // half the readout, per second.
    for (auto &[id, prior] : bundle->poses_prior) {
        const synthetic::ViewTruth &view = run.truth.views.at(static_cast<std::size_t>(id));
        const double readout = run.truth.cameras.at(static_cast<std::size_t>(view.camera)).readoutTime;
        if (telemetryVelocity && readout > 0.0)
            prior.motion.center = view.pose.motionCentre / (0.5 * readout);
    }

    // The working folder goes beside the project, never into the shared render.
    korvenda::test::TempDir project;
    auto imageSet = std::make_shared<HolmvarenImageSet>();
    imageSet->setDirectory(QDir(project.path()));
    imageSet->setBundle(*bundle);
    imageSet->syncMetadata();

    HolBundleAdjustmentOptions options;
    options.cudaDevices.clear();
    options.telemetryOrientation = telemetry;
    options.maxThreads = threads;
    options.featuresLevel = featuresLevel;
    options.pairSelector = std::make_shared<PairwisePairSelector>(); // every pair: the sets are small
    const int ompThreads = omp_get_max_threads();
    omp_set_num_threads(threads);
    {
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(threads));
        Approximator::Run progress;
        BundleAdjustment alignment(imageSet, defaultAlignmentStages());
        alignment.runAndReport(options, progress.root());
    }
    omp_set_num_threads(ompThreads);
    run.result.reset(imageSet->bundle()->clone(true, true));
    return run;
}

QString renderedFolder(const char *preset)
{
    QString error;
    const QString folder = synthetic::presetFolder(QString::fromLatin1(preset), 1, &error);
    if (folder.isEmpty())
        ADD_FAILURE() << error.toStdString();
    return folder;
}

// The colour the true camera sees where a tie point lies, as 8-bit levels.
Eigen::Vector3d trueColour(const synthetic::World &world, const Eigen::Vector3d &origin, const Eigen::Vector3d &point)
{
    double distance = 0.0;
    const synthetic::Colour colour = world.radiance({origin, (point - origin).normalized()}, distance);
    return (255.0 * colour.cast<double>()).cwiseMax(0.0).cwiseMin(255.0);
}

// Median colour difference (mean over the channels, 8-bit levels) between each
// tie point and the texture under it, and the same with the texture of another
// tie point's place: a tie point coloured from the wrong place scores like
// the second.
std::pair<double, double> colourDifferences(const Bundle &bundle, const synthetic::SceneTruth &truth,
                                            const synthetic::World &world, const Eigen::Matrix4d &similarity)
{
    std::vector<Eigen::Vector3d> seen, expected;
    for (const auto &[id, landmark] : bundle.landmarks) {
        const Eigen::Vector3d point = (similarity * landmark.position.homogeneous()).head<3>();
        const auto view = static_cast<std::size_t>(landmark.observations.begin()->first);
        expected.push_back(trueColour(world, truth.views.at(view).pose.centre, point));
        seen.emplace_back(landmark.color[0], landmark.color[1], landmark.color[2]);
    }
    const auto medianDifference = [&](std::size_t shift) {
        std::vector<double> differences;
        for (std::size_t i = 0; i < seen.size(); ++i)
            differences.push_back((seen[i] - expected[(i + shift) % seen.size()]).cwiseAbs().mean());
        std::nth_element(differences.begin(), differences.begin() + differences.size() / 2, differences.end());
        return differences[differences.size() / 2];
    };
    return {medianDifference(0), medianDifference(seen.size() / 2)};
}

struct SceneCase
{
    const char *preset;
    const char *model;
    Cameras cameras;
    HolBundleAdjustmentOptions::OrientateWithTelemetryData telemetry;
    double rotationDegrees = 0.1; // median rotation error allowed
    bool telemetryVelocity = false;   // the telemetry gives the rolling-shutter velocity
};

class RenderedSceneAlignment : public ::testing::TestWithParam<SceneCase>
{
};

// Every camera model of the generator, rolling shutter included: every view
// is oriented, and after a similarity onto the truth the poses, the
// reprojection error and the tie points' colours are those of the scene.
TEST_P(RenderedSceneAlignment, OrientsEveryViewNearTheTruth)
{
    const SceneCase scene = GetParam();
    const QString folder = renderedFolder(scene.preset);
    ASSERT_FALSE(folder.isEmpty());
    // Level 2: the 640 x 480 renders give about 250 features a view at level 1.
    const RenderedAlignment run = alignRendered(folder, 4, scene.cameras, scene.telemetry, 2, scene.telemetryVelocity);
    const Bundle &bundle = *run.result;

    const AlignmentAccuracy accuracy = alignmentAccuracy(bundle, run.truth);
    EXPECT_EQ(accuracy.oriented, run.truth.views.size()) << "every view is oriented";
    ASSERT_TRUE(accuracy.ok);
    EXPECT_LE(accuracy.medianCentreError, 0.01 * accuracy.meanBaseline);

    // SIFT keypoints on rendered, JPEG-compressed images sit within about half a pixel.
    const BundleStatistics statistics = computeBundleStatistics(bundle);
    EXPECT_GT(statistics.tiePoints, 300u);
    EXPECT_LE(statistics.meanReprojectionError, 0.75);

    if (scene.cameras != Cameras::Free) {
        EXPECT_EQ(bundle.intrinsics.at(0).camera->intrinsic()->getParams(), run.lockedBefore)
            << "the locked camera stays bit for bit";
    }
    EXPECT_LE(accuracy.medianRotationDegrees, scene.rotationDegrees);

    synthetic::World world;
    synthetic::buildScene(synthetic::findPreset(scene.preset), 1, &world);
    const auto [own, elsewhere] = colourDifferences(bundle, run.truth, world, accuracy.similarity);
    EXPECT_LT(own, 12.0) << "tie points take the texture's colours";
    EXPECT_LT(own, 0.5 * elsewhere);

    if (scene.cameras == Cameras::FirstLocked) {
        const double trueFocal = run.truth.cameras[1].parameters[0];
        EXPECT_NEAR(bundle.intrinsics.at(1).camera->intrinsic()->getParams()[0], trueFocal, 0.005 * trueFocal)
            << "the free camera's focal is refined";
    }
}

// The rolling-shutter scene: the global engine leaves the shutter's motion at
// zero and the telemetry orientation estimates the centre velocity where the
// telemetry gives one. Without it the velocity stays at zero: in a nadir grid
// (parallel readout directions) a free velocity trades against a tilt of the
// whole block, which turned every view by 4.5 degrees. The yaw rate during the
// readout (0.25 degrees over half of it) is modelled by neither stage, so these
// cases are held to 0.5 and 0.8 degrees (measured 0.35 and 0.60). Its camera is
// a calibrated one: a nadir block over gentle terrain cannot tell a free focal
// and principal point from the height and tilt of the whole block. The
// fisheye's zero-distortion prior over the same kind of block leaves 0.12 degrees.
INSTANTIATE_TEST_SUITE_P(
    CameraModels, RenderedSceneAlignment,
    ::testing::Values(
        SceneCase{"site-pinhole", "Pinhole", Cameras::Free, HolBundleAdjustmentOptions::No},
        SceneCase{"site-oblique", "RadialK1", Cameras::Free, HolBundleAdjustmentOptions::No},
        SceneCase{"site-nadir", "BrownT2", Cameras::FirstLocked, HolBundleAdjustmentOptions::No},
        SceneCase{"site-fisheye", "Fisheye", Cameras::Free, HolBundleAdjustmentOptions::No, 0.15},
        SceneCase{"site-rolling", "RadialK3RollingShutter", Cameras::Locked, HolBundleAdjustmentOptions::Yes, 0.5,
                  true},
        SceneCase{"site-rolling", "RadialK3RollingShutterWithoutVelocity", Cameras::Locked,
                  HolBundleAdjustmentOptions::Yes, 0.8, false}),
    [](const ::testing::TestParamInfo<SceneCase> &info) { return info.param.model; });

// The whole driver gives the same result on every run (bit for bit), and for
// 2 and 8 threads the same views and tie points with poses within 1e-6 of the
// block (level 1 keeps the three runs short).
TEST(RenderedSceneAlignment, RepeatRunsAndThreadCountsAgree)
{
    const QString folder = renderedFolder("site-nadir");
    ASSERT_FALSE(folder.isEmpty());
    const RenderedAlignment first = alignRendered(folder, 8, Cameras::Free, HolBundleAdjustmentOptions::No, 1);
    const RenderedAlignment again = alignRendered(folder, 8, Cameras::Free, HolBundleAdjustmentOptions::No, 1);
    const RenderedAlignment two = alignRendered(folder, 2, Cameras::Free, HolBundleAdjustmentOptions::No, 1);
    ASSERT_EQ(first.result->poses.size(), first.truth.views.size());

    double size = 0.0;
    for (const auto &[id, pose] : first.result->poses)
        size = std::max(size, (pose.center() - first.result->poses.begin()->second.center()).norm());

    const auto landmarkKeys = [](const Bundle &bundle) {
        std::vector<std::vector<std::pair<Bundle::Id, Bundle::Id>>> keys;
        for (const auto &[id, landmark] : bundle.landmarks) {
            std::vector<std::pair<Bundle::Id, Bundle::Id>> observations;
            for (const auto &[view, observation] : landmark.observations)
                observations.emplace_back(view, observation.id_feature);
            keys.push_back(observations);
        }
        std::sort(keys.begin(), keys.end());
        return keys;
    };
    for (const RenderedAlignment *other : {&again, &two}) {
        SCOPED_TRACE(other == &again ? "repeat run" : "2 threads");
        ASSERT_EQ(other->result->poses.size(), first.result->poses.size());
        EXPECT_EQ(landmarkKeys(*other->result), landmarkKeys(*first.result)) << "the same tie points";
        for (const auto &[id, pose] : first.result->poses) {
            const Pose &otherPose = other->result->poses.at(id);
            if (other == &again) {
                EXPECT_EQ(otherPose.center(), pose.center()) << "view " << id;
                EXPECT_EQ(otherPose.rotation(), pose.rotation()) << "view " << id;
            }
            EXPECT_LE((otherPose.center() - pose.center()).norm(), 1e-6 * size) << "view " << id;
            EXPECT_LE((otherPose.rotation() - pose.rotation()).norm(), 1e-6) << "view " << id;
        }
    }
}

} // namespace
