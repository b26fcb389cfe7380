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
