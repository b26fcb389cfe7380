#include "align/Bundle_Adjustment_Ceres.h"

#include "camera/mvg/cameras/PinholeIntrinsic.h"
#include "tests/align/AdjustmentTestScene.h"

#include <ceres/iteration_callback.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

#include <gtest/gtest.h>

using namespace mvg;
using namespace mvg::sfm;
using korvenda::test::AdjustmentScene;
using korvenda::test::AdjustmentSceneOptions;
using korvenda::test::Perturbation;
using synthetic::CameraType;

namespace {

BundleAdjustmentCeresOptions quietOptions()
{
    return BundleAdjustmentCeresOptions(false, false);
}

// Verbose, without Ceres' full report.
BundleAdjustmentCeresOptions verboseOptions()
{
    BundleAdjustmentCeresOptions options(true, false);
    options.printSolverSummary = false;
    return options;
}

BundleAdjustmentOptimizeOptions refineAll(ExtrinsicParameterType extrinsics = ExtrinsicParameterType::ADJUST_ROTATION |
                                                                              ExtrinsicParameterType::ADJUST_CENTER)
{
    BundleAdjustmentOptimizeOptions options;
    options.adjustIntrinsics = cameras::IntrinsicParameterType::ADJUST_ALL;
    options.adjustExtrinsics = extrinsics;
    options.adjustStructure = true;
    return options;
}

} // namespace

struct RecoveryCase
{
    CameraType type;
    bool rolling;
};

class BundleAdjustmentRecoveryTest : public testing::TestWithParam<RecoveryCase>
{
};

// Perturbed poses, intrinsics and points with 0.5 px noise: the adjustment
// finds the minimum that an adjustment started at the truth finds (the same
// cameras up to a similarity), the cameras are near the truth up to a
// similarity, and the residuals are at the noise. A rolling shutter over a
// flat nadir block cannot tell its motion from the structure by itself: its
// run adds what the orientation with telemetry adds, pose and motion priors.
TEST_P(BundleAdjustmentRecoveryTest, FindsTheTruthUpToASimilarity)
{
    const RecoveryCase c = GetParam();
    AdjustmentSceneOptions sceneOptions;
    sceneOptions.type = c.type;
    sceneOptions.rollingShutter = c.rolling;
    sceneOptions.posePriors = c.rolling;
    sceneOptions.pointsPerView = 60;
    const AdjustmentScene source = korvenda::test::makeAdjustmentScene(sceneOptions);

    BundleAdjustmentOptimizeOptions options = refineAll();
    if (c.rolling) {
        options.adjustExtrinsics = options.adjustExtrinsics | ExtrinsicParameterType::ADJUST_MOTION_CENTER;
        options.usePosePriors = true;
    }
    const auto prepared = [&](const Perturbation &perturbation) {
        SfM_Data scene = korvenda::test::deepCopy(source.truth);
        korvenda::test::perturb(scene, perturbation);
        if (c.rolling)
            korvenda::test::addMotionPriors(scene, source.truth, 0.02, perturbation.seed);
        return scene;
    };
    Perturbation noiseOnly;
    noiseOnly.rotationDegrees = noiseOnly.centreMetres = noiseOnly.pointMetres = 0.0;
    noiseOnly.focalShare = noiseOnly.principalPixels = noiseOnly.distortionShare = 0.0;
    SfM_Data reference = prepared(noiseOnly);
    SfM_Data scene = prepared(Perturbation());
    const double before = korvenda::test::residualRms(scene);

    // On the spherical ring the cost falls slowly along a weak direction, and the default
    // function tolerance stops short of the minimum for some elimination orders: stop later.
    BundleAdjustmentCeresOptions ceresOptions = quietOptions();
    if (c.type == synthetic::CameraType::Spherical)
        ceresOptions.functionTolerance = 1e-9;
    Bundle_Adjustment_Ceres adjuster(ceresOptions);
    ASSERT_TRUE(adjuster.Adjust(reference, options));
    ASSERT_TRUE(adjuster.Adjust(scene, options));

    const double after = korvenda::test::residualRms(scene);
    EXPECT_GT(before, 5.0);
    EXPECT_NEAR(after, korvenda::test::residualRms(reference), 1e-3);
    EXPECT_GT(after, 0.35);
    EXPECT_LT(after, 0.5);
    const auto same = korvenda::test::errorUpToSimilarity(scene, reference);
    ASSERT_TRUE(same.ok);
    // Ceres stops at its relative tolerances, short of the exact minimum along weak directions.
    EXPECT_LT(same.centre, 5e-3) << "metres, ring of 40 m radius";
    EXPECT_LT(same.rotation, 1e-3);
    const auto error = korvenda::test::errorUpToSimilarity(scene, source.truth);
    ASSERT_TRUE(error.ok);
    EXPECT_LT(error.centre, 0.15);
    EXPECT_LT(error.rotation, 0.5 * M_PI / 180.0);
    if (c.rolling) {
        EXPECT_LT(korvenda::test::largestCentreError(scene, source.truth), 0.1) << "held by RTK priors";
    }
}

INSTANTIATE_TEST_SUITE_P(EveryIntrinsicType, BundleAdjustmentRecoveryTest,
                         testing::Values(RecoveryCase{CameraType::Pinhole, false},
                                         RecoveryCase{CameraType::RadialK1, false},
                                         RecoveryCase{CameraType::RadialK3, false},
                                         RecoveryCase{CameraType::BrownT2, false},
                                         RecoveryCase{CameraType::Fisheye, false},
                                         RecoveryCase{CameraType::Spherical, false},
                                         RecoveryCase{CameraType::RadialK1, true}),
                         [](const testing::TestParamInfo<RecoveryCase> &info) {
                             return synthetic::typeName(info.param.type) + (info.param.rolling ? "_rolling" : "");
                         });

namespace {

AdjustmentScene smallScene(CameraType type = CameraType::RadialK1, bool rolling = false, bool posePriors = false)
{
    AdjustmentSceneOptions options;
    options.type = type;
    options.rollingShutter = rolling;
    options.posePriors = posePriors;
    options.views = 8;
    options.pointsPerView = 40;
    return korvenda::test::makeAdjustmentScene(options);
}

Perturbation lightPerturbation()
{
    Perturbation p;
    p.rotationDegrees = 0.1;
    p.centreMetres = 0.1;
    p.pointMetres = 0.05;
    p.focalShare = 0.005;
    p.principalPixels = 1.0;
    p.distortionShare = 0.05;
    return p;
}

// Aborts at the first iteration.
class AbortingCallback : public ceres::IterationCallback
{
public:
    ceres::CallbackReturnType operator()(const ceres::IterationSummary &) override { return ceres::SOLVER_ABORT; }
};

bool contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

} // namespace

// The lowest pose id anchors the gauge of a plain run; a run with statistics
// anchors nothing, so every pose gets its information matrix.
TEST(BundleAdjustmentCeresTest, GaugeAndVerboseReport)
{
    const AdjustmentScene source = smallScene();
    SfM_Data scene = korvenda::test::deepCopy(source.truth);
    korvenda::test::perturb(scene, lightPerturbation());
    const geometry::Pose3 first = scene.poses.begin()->second;
    Bundle_Adjustment_Ceres adjuster(verboseOptions());

    testing::internal::CaptureStdout();
    ASSERT_TRUE(adjuster.Adjust(scene, refineAll()));
    const std::string report = testing::internal::GetCapturedStdout();
    for (const char *part : {"stats before:\nmean reprojection euclidian error:", "mean reprojection RMS error:",
                             "Bundle Adjustment statistics (approximated RMSE):\n #views: 8\n #poses: 8\n",
                             " #intrinsics: 1\n", " Final RMSE: ", "Frozen gauge pose: 0\n", "stats after:\n"})
        EXPECT_TRUE(contains(report, part)) << part << "\n" << report;
    EXPECT_FALSE(contains(report, "Usable motion priors"));
    EXPECT_LT((scene.poses.begin()->second.center() - first.center()).norm(), 1e-12);
    EXPECT_LT((scene.poses.begin()->second.rotation() - first.rotation()).norm(), 1e-12);

    SfM_Data again = korvenda::test::deepCopy(source.truth);
    korvenda::test::perturb(again, lightPerturbation());
    PoseInformationMap information;
    information[999] = Eigen::MatrixXd::Identity(2, 2);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(adjuster.adjustWithStatistics(again, refineAll(), information));
    EXPECT_TRUE(contains(testing::internal::GetCapturedStdout(), "Frozen gauge pose: none\n"));
    EXPECT_EQ(information.size(), again.poses.size());
    EXPECT_EQ(information.count(999), 0u);
    EXPECT_GT((again.poses.begin()->second.center() - first.center()).norm(), 1e-6);
}

// A callback that aborts makes the run fail: the message is printed whatever
// verbose says, and poses and intrinsics keep their values.
TEST(BundleAdjustmentCeresTest, AbortedRunWritesNothingBack)
{
    const AdjustmentScene source = smallScene();
    SfM_Data scene = korvenda::test::deepCopy(source.truth);
    korvenda::test::perturb(scene, lightPerturbation());
    const SfM_Data before = korvenda::test::deepCopy(scene);
    Bundle_Adjustment_Ceres adjuster(quietOptions());
    AbortingCallback abort;
    adjuster.iterationCallback = &abort;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(adjuster.Adjust(scene, refineAll()));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Bundle Adjustment failed.\n");
    for (const auto &[id, pose] : scene.poses) {
        EXPECT_LT((pose.center() - before.poses.at(id).center()).norm(), 1e-9);
        EXPECT_EQ(pose.rotation(), before.poses.at(id).rotation());
    }
    EXPECT_EQ(scene.intrinsics.begin()->second->getParams(), before.intrinsics.begin()->second->getParams());
}

// A locked intrinsic keeps its values bit for bit while the others are refined.
TEST(BundleAdjustmentCeresTest, ConstantIntrinsicsStayPut)
{
    const AdjustmentScene source = smallScene();
    SfM_Data scene = korvenda::test::deepCopy(source.truth);
    korvenda::test::perturb(scene, lightPerturbation());
    // Every second view gets its own copy of the camera, which is locked.
    const IndexT locked = scene.intrinsics.rbegin()->first + 1;
    scene.intrinsics[locked].reset(scene.intrinsics.begin()->second->clone());
    bool odd = false;
    for (auto &[id, view] : scene.views)
        if ((odd = !odd))
            view->id_intrinsic = locked;
    const std::vector<double> lockedBefore = scene.intrinsics.at(locked)->getParams();
    const std::vector<double> freeBefore = scene.intrinsics.begin()->second->getParams();
    BundleAdjustmentOptimizeOptions options = refineAll();
    options.constantIntrinsics = {locked};
    Bundle_Adjustment_Ceres adjuster(quietOptions());
    testing::internal::CaptureStdout();
    ASSERT_TRUE(adjuster.Adjust(scene, options));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(scene.intrinsics.at(locked)->getParams(), lockedBefore);
    EXPECT_NE(scene.intrinsics.begin()->second->getParams(), freeBefore);
}

// Information matrices: n = 3 per adjusted triple, the pose's own block of
// the Schur complement of JᵀJ with the landmarks eliminated, checked against
// a dense complement of a central-difference Jacobian.
TEST(BundleAdjustmentCeresTest, PoseInformationIsTheDiagonalOfTheDenseSchurComplement)
{
    struct Case
    {
        std::uint32_t extrinsics;
        bool structure;
        bool rolling;
        int size;
    };
    const Case cases[] = {{6, true, false, 6}, {6, false, false, 6}, {22, true, true, 9}, {30, true, true, 12}};
    for (const Case &c : cases) {
        AdjustmentSceneOptions sceneOptions;
        sceneOptions.type = CameraType::RadialK1;
        sceneOptions.rollingShutter = c.rolling;
        sceneOptions.views = 4;
        sceneOptions.pointsPerView = 12;
        const AdjustmentScene source = korvenda::test::makeAdjustmentScene(sceneOptions);
        SfM_Data scene = korvenda::test::deepCopy(source.truth);
        BundleAdjustmentOptimizeOptions options = refineAll(static_cast<ExtrinsicParameterType>(c.extrinsics));
        options.adjustStructure = c.structure;
        options.adjustIntrinsics = cameras::IntrinsicParameterType::NONE;
        Bundle_Adjustment_Ceres adjuster(quietOptions());
        PoseInformationMap information;
        ASSERT_TRUE(adjuster.adjustWithStatistics(scene, options, information));
        ASSERT_EQ(information.size(), scene.poses.size());

        const Eigen::MatrixXd J = korvenda::test::numericJacobian(scene, c.extrinsics, c.structure);
        const int n = c.size;
        const int poseColumns = n * static_cast<int>(scene.poses.size());
        ASSERT_EQ(J.cols() - poseColumns, c.structure ? 3 * static_cast<int>(scene.structure.size()) : 0);
        const Eigen::MatrixXd H = J.transpose() * J;
        Eigen::MatrixXd S = H.topLeftCorner(poseColumns, poseColumns);
        if (c.structure) {
            const int m = static_cast<int>(J.cols()) - poseColumns;
            const Eigen::MatrixXd Hpl = H.topRightCorner(poseColumns, m);
            const Eigen::MatrixXd Hll = H.bottomRightCorner(m, m);
            S -= Hpl * Hll.ldlt().solve(Hpl.transpose());
        }
        int p = 0;
        for (const auto &[id, matrix] : information) {
            ASSERT_EQ(matrix.rows(), n);
            ASSERT_EQ(matrix.cols(), n);
            EXPECT_EQ(matrix, matrix.transpose());
            const Eigen::MatrixXd expected = S.block(p * n, p * n, n, n);
            EXPECT_LT((matrix - expected).norm(), 1e-5 * expected.norm())
                << "extrinsics " << c.extrinsics << " pose " << id << "\n" << matrix << "\n\n" << expected;
            ++p;
        }
    }

    // Nothing adjusted on the poses: no matrices.
    const AdjustmentScene source = smallScene();
    SfM_Data scene = korvenda::test::deepCopy(source.truth);
    Bundle_Adjustment_Ceres adjuster(quietOptions());
    PoseInformationMap information;
    information[1] = Eigen::MatrixXd::Identity(6, 6);
    ASSERT_TRUE(adjuster.adjustWithStatistics(scene, refineAll(ExtrinsicParameterType::NONE), information));
    EXPECT_TRUE(information.empty());
}

namespace {

// Two posed views with priors and no tie points.
SfM_Data priorsOnlyScene()
{
    SfM_Data scene;
    scene.intrinsics[0] = std::make_shared<cameras::Pinhole_Intrinsic>(800, 600, 700, 399.5, 299.5);
    for (IndexT id : {0u, 1u}) {
        auto view = std::make_shared<ViewPriors>("v.jpg", id, 0, id);
        view->use_pose_center_prior = true;
        view->center_weight = Eigen::Vector3d::Constant(0.05);
        view->pose_center = Eigen::Vector3d(10.0 * id, 2, 30);
        view->sensor_offset.center() = Eigen::Vector3d(0.1, -0.2, 0.3);
        scene.views[id] = view;
        scene.poses[id] = geometry::Pose3(
            Eigen::AngleAxisd(0.3 + id, Eigen::Vector3d(1, 2, 3).normalized()).toRotationMatrix(),
            Eigen::Vector3d(10.0 * id + 1, 3, 29));
    }
    return scene;
}

} // namespace

// Pose-centre priors pull the sensor (centre plus the rotated lever arm) onto
// the prior, only with usePosePriors; motion priors act always; a prior with
// a standard deviation that is 0 or not finite is left out and reported; a
// pose in constantMotionCentres keeps its velocity whatever its prior says.
TEST(BundleAdjustmentCeresTest, PriorsPullTheirPoses)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        bool usePosePriors;
        double centreSigma;
        double motionSigma;
        bool centrePulled;
        bool motionPulled;
        const char *report;
        bool velocityHeld = false; // every pose listed in constantMotionCentres
    };
    const Case cases[] = {
        {true, 0.05, 0.01, true, true, "Usable motion priors: 1"},
        {false, 0.05, 0.01, false, true, "Frozen gauge pose: none"},
        {true, 0.0, 0.01, false, true, "Priors left out (standard deviation not positive and finite): 2"},
        {true, 0.05, nan, true, false, "Priors left out (standard deviation not positive and finite): 2"},
        {true, 0.05, 0.01, true, false, "Usable motion priors: 1", true},
    };
    for (const Case &c : cases) {
        SfM_Data scene = priorsOnlyScene();
        for (auto &[id, view] : scene.views) {
            auto &priors = dynamic_cast<ViewPriors &>(*view);
            priors.center_weight.y() = c.centreSigma;
            priors.use_motion_prior = true;
            priors.motion_center = Eigen::Vector3d(0.2, -0.1, 0.05);
            priors.motion_center_weight = Eigen::Vector3d(0.01, c.motionSigma, 0.01);
        }
        const SfM_Data before = korvenda::test::deepCopy(scene);
        BundleAdjustmentOptimizeOptions options = refineAll(ExtrinsicParameterType::ADJUST_CENTER |
                                                            ExtrinsicParameterType::ADJUST_MOTION_CENTER);
        options.adjustIntrinsics = cameras::IntrinsicParameterType::NONE;
        options.adjustStructure = false;
        options.usePosePriors = c.usePosePriors;
        if (c.velocityHeld)
            for (const auto &[id, pose] : scene.poses)
                options.constantMotionCentres.insert(id);
        Bundle_Adjustment_Ceres adjuster(verboseOptions());
        testing::internal::CaptureStdout();
        ASSERT_TRUE(adjuster.Adjust(scene, options));
        const std::string report = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(contains(report, c.report)) << report;
        for (const auto &[id, pose] : scene.poses) {
            const auto &priors = dynamic_cast<const ViewPriors &>(*scene.views.at(id));
            const Eigen::Vector3d sensor = pose.center() + pose.rotation().transpose() * priors.sensor_offset.center();
            if (c.centrePulled)
                EXPECT_LT((sensor - priors.pose_center).norm(), 1e-6) << id;
            else
                EXPECT_LT((pose.center() - before.poses.at(id).center()).norm(), 1e-9) << id;
            if (c.motionPulled)
                EXPECT_LT((pose.motion().center - priors.motion_center).norm(), 1e-6) << id;
            else
                EXPECT_EQ(pose.motion().center, Eigen::Vector3d::Zero()) << id;
            EXPECT_LT((pose.rotation() - before.poses.at(id).rotation()).norm(), 1e-12);
        }
    }
}

// With noisy RTK priors measured at a lever arm, the cameras land within the
// prior noise of the truth (no similarity needed).
TEST(BundleAdjustmentCeresTest, PosePriorsWithSensorOffsetsFixTheDatum)
{
    const AdjustmentScene source = smallScene(CameraType::RadialK1, false, true);
    SfM_Data scene = korvenda::test::deepCopy(source.truth);
    std::mt19937_64 random(3);
    std::normal_distribution<double> normal(0.0, 0.02);
    const Eigen::Vector3d lever(0.1, -0.2, 0.3);
    for (auto &[id, view] : scene.views) {
        auto &priors = dynamic_cast<ViewPriors &>(*view);
        const geometry::Pose3 &truth = source.truth.poses.at(priors.id_pose);
        priors.sensor_offset.center() = lever;
        priors.pose_center = truth.center() + truth.rotation().transpose() * lever +
                             Eigen::Vector3d(normal(random), normal(random), normal(random));
        priors.center_weight = Eigen::Vector3d::Constant(0.02);
        ASSERT_TRUE(priors.use_pose_center_prior);
    }
    korvenda::test::perturb(scene, Perturbation());
    BundleAdjustmentOptimizeOptions options = refineAll();
    options.usePosePriors = true;
    Bundle_Adjustment_Ceres adjuster(verboseOptions());
    testing::internal::CaptureStdout();
    ASSERT_TRUE(adjuster.Adjust(scene, options));
    const std::string report = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(contains(report, "Pose prior statistics (user units):\n - Starting median fitting error: ")) << report;
    EXPECT_TRUE(contains(report, "Frozen gauge pose: none")) << report;
    EXPECT_LT(korvenda::test::largestCentreError(scene, source.truth), 0.05);
}

// Control points hold the datum and stay where they are; a control point
// without observations is reported and takes no part.
TEST(BundleAdjustmentCeresTest, ControlPointsFixTheDatum)
{
    const AdjustmentScene source = smallScene();
    SfM_Data scene = korvenda::test::deepCopy(source.truth);
    korvenda::test::perturb(scene, Perturbation());
    std::mt19937_64 random(5);
    std::normal_distribution<double> normal(0.0, 0.5);
    const int count = 20;
    int taken = 0;
    for (auto it = scene.structure.begin(); it != scene.structure.end();) {
        if (it->second.obs.size() >= 3 && taken < count && it->first % 7 == 0) {
            Landmark point = source.truth.structure.at(it->first);
            for (auto &[viewId, observation] : point.obs)
                observation.x += Eigen::Vector2d(normal(random), normal(random));
            scene.control_points[it->first] = point;
            it = scene.structure.erase(it);
            ++taken;
        } else {
            ++it;
        }
    }
    ASSERT_EQ(taken, count);
    scene.control_points[99999].X = Eigen::Vector3d(1, 2, 3);
    const Landmarks controls = scene.control_points;

    BundleAdjustmentOptimizeOptions options = refineAll();
    options.useControlPoints = true;
    options.controlPointWeight = 0.5;
    Bundle_Adjustment_Ceres adjuster(quietOptions());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    ASSERT_TRUE(adjuster.Adjust(scene, options));
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    const auto &[firstId, firstPoint] = *controls.begin();
    EXPECT_TRUE(contains(out, "Using GCP " + std::to_string(firstId) + " on image " +
                                  std::to_string(firstPoint.obs.begin()->first) + "\n"))
        << out;
    EXPECT_EQ(err, "Cannot use this GCP id: 99999. There is not linked image observation.\n");
    for (const auto &[id, point] : scene.control_points)
        EXPECT_LT((point.X - controls.at(id).X).norm(), 1e-9) << id;
    EXPECT_LT(korvenda::test::largestCentreError(scene, source.truth), 0.12) << "metres; 0.5 px on 20 points";
}

// Observations in views without pose or intrinsic are skipped and counted;
// a camera type without a residual functor ends the run with false.
TEST(BundleAdjustmentCeresTest, ScenesWithHoles)
{
    const AdjustmentScene source = smallScene();
    SfM_Data scene = korvenda::test::deepCopy(source.truth);
    scene.views[500] = std::make_shared<View>("x.jpg", 500, 0, 4242); // pose 4242 does not exist
    scene.structure.begin()->second.obs[500] = Observation(Eigen::Vector2d(1, 2), 0);
    scene.structure.begin()->second.obs[777] = Observation(Eigen::Vector2d(1, 2), 0); // no such view
    Bundle_Adjustment_Ceres adjuster(verboseOptions());
    testing::internal::CaptureStdout();
    EXPECT_TRUE(adjuster.Adjust(scene, refineAll()));
    EXPECT_TRUE(contains(testing::internal::GetCapturedStdout(),
                         "Skipped observations in views without pose or intrinsic: 2\n"));

    SfM_Data unposed = korvenda::test::deepCopy(source.truth);
    unposed.poses.clear();
    testing::internal::CaptureStdout();
    EXPECT_NO_THROW(adjuster.Adjust(unposed, refineAll()));
    EXPECT_TRUE(contains(testing::internal::GetCapturedStdout(), "Frozen gauge pose: none"));

    struct Other : cameras::Pinhole_Intrinsic
    {
        using cameras::Pinhole_Intrinsic::Pinhole_Intrinsic;
        cameras::EINTRINSIC getType() const override { return cameras::EINTRINSIC(6); }
        cameras::IntrinsicBase *clone() const override { return new Other(*this); }
    };
    SfM_Data odd = korvenda::test::deepCopy(source.truth);
    odd.intrinsics.begin()->second = std::make_shared<Other>(800, 600, 700, 399.5, 299.5);
    const SfM_Data before = korvenda::test::deepCopy(odd);
    Bundle_Adjustment_Ceres quiet(quietOptions());
    testing::internal::CaptureStderr();
    EXPECT_FALSE(quiet.Adjust(odd, refineAll()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Unsupported camera type.\nCannot create a CostFunction for this camera model.\n");
    for (const auto &[id, pose] : odd.poses)
        EXPECT_LT((pose.center() - before.poses.at(id).center()).norm(), 1e-9);
    for (const auto &[id, landmark] : odd.structure)
        EXPECT_LT((landmark.X - before.structure.at(id).X).norm(), 1e-9);
}

// A bundle built from the generator's truth arrives in the scene with every
// field in place: poses with motion, intrinsics with their shutter, priors,
// tie points with their observations.
TEST(BundleToSfmDataTruthTest, TruthBundleConvertsWithEveryFieldInPlace)
{
    for (bool rolling : {false, true}) {
        const AdjustmentScene source = smallScene(CameraType::BrownT2, rolling, true);
        const synthetic::SceneTruth &truth = source.source.truth;
        const SfM_Data &scene = source.truth;
        ASSERT_EQ(scene.views.size(), truth.views.size());
        ASSERT_EQ(scene.intrinsics.size(), 1u);
        const cameras::IntrinsicBase &intrinsic = *scene.intrinsics.at(0);
        EXPECT_EQ(intrinsic.getParams(), truth.cameras[0].parameters);
        EXPECT_EQ(intrinsic.w(), static_cast<std::uint32_t>(truth.cameras[0].width));
        EXPECT_EQ(bool(dynamic_cast<const cameras::RollingShutter *>(intrinsic.shutter().get())), rolling);
        for (std::size_t i = 0; i < truth.views.size(); ++i) {
            const synthetic::ViewTruth &expected = truth.views[i];
            const View &view = *scene.views.at(static_cast<IndexT>(i));
            EXPECT_EQ(view.s_Img_path, expected.name);
            EXPECT_EQ(view.id_pose, i);
            const geometry::Pose3 &pose = scene.poses.at(static_cast<IndexT>(i));
            EXPECT_EQ(pose.rotation(), expected.pose.rotation);
            EXPECT_EQ(pose.center(), expected.pose.centre);
            EXPECT_LT((pose.motion().rotation.angle() * pose.motion().rotation.axis() - expected.pose.motionRotation)
                          .norm(),
                      1e-15);
            EXPECT_EQ(pose.motion().center, expected.pose.motionCentre);
            if (rolling) {
                EXPECT_GT(pose.motion().center.norm(), 0.0);
            }
            const auto *priors = dynamic_cast<const ViewPriors *>(&view);
            ASSERT_TRUE(priors);
            EXPECT_TRUE(priors->use_pose_center_prior);
            EXPECT_EQ(priors->pose_center, expected.telemetry.position);
            EXPECT_EQ(priors->center_weight, Eigen::Vector3d(expected.telemetry.horizontalSigma,
                                                             expected.telemetry.horizontalSigma,
                                                             expected.telemetry.verticalSigma));
        }
        std::size_t observed = 0;
        for (const synthetic::SurfacePoint &point : truth.points)
            observed += point.observations.empty() ? 0 : 1;
        ASSERT_EQ(scene.structure.size(), observed);
        for (const auto &[id, landmark] : scene.structure) {
            const synthetic::SurfacePoint &point = truth.points.at(id);
            EXPECT_EQ(landmark.X, point.position);
            ASSERT_EQ(landmark.obs.size(), point.observations.size());
            for (const synthetic::Observation &observation : point.observations) {
                EXPECT_EQ(landmark.obs.at(static_cast<IndexT>(observation.view)).x, observation.pixel);
                EXPECT_EQ(landmark.obs.at(static_cast<IndexT>(observation.view)).scale, 1.0f);
            }
        }
    }
}
