#include "align/Bundle_Adjustment_Ceres.h"

#include "tests/align/AdjustmentTestScene.h"

#include <ceres/iteration_callback.h>

#include <cmath>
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

    Bundle_Adjustment_Ceres adjuster(quietOptions());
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
    BundleAdjustmentCeresOptions verbose(true, false);
    verbose.printSolverSummary = false;
    Bundle_Adjustment_Ceres adjuster(verbose);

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
