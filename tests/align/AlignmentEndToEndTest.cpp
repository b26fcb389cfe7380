#include "align/BundleAdjustment.h"

#include "align/BundleStatistics.h"
#include "align/pairs/PairwisePairSelector.h"
#include "camera/Bundle.h"
#include "camera/CameraModel.h"
#include "camera/FeatureFileNames.h"
#include "camera/mvg/cameras/IntrinsicBase.h"
#include "camera/mvg/features/FeatureFiles.h"
#include "core/Approximator.h"
#include "model/HolmvarenImageSet.h"
#include "tests/align/AlignmentAccuracy.h"
#include "tests/common/TestHelpers.h"
#include "tools/synthetic/SyntheticBundle.h"
#include "tools/synthetic/ViewsOnlyScene.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The whole alignment road with the real structure from motion, its features and
// matches taken from a views-only scene (noisy keypoints, some wrong matches):
// 20 views on two identical cameras, the first locked at the truth, the second
// starting from a prior 2 % too long.
struct EndToEnd
{
    korvenda::test::TempDir folder;
    synthetic::ViewsOnlyScene source;
    std::shared_ptr<HolmvarenImageSet> imageSet = std::make_shared<HolmvarenImageSet>();

    EndToEnd()
    {
        synthetic::ViewsOnlyOptions options;
        options.flight.count = 20;
        options.flight.strips = 3;
        options.pointsPerView = 250;
        options.pixelNoise = 0.5;
        options.seed = 11;
        source = synthetic::makeViewsOnlyScene(options);
        source.truth.cameras.push_back(source.truth.cameras[0]);
        for (std::size_t i = 1; i < source.truth.views.size(); i += 2)
            source.truth.views[i].camera = 1;

        synthetic::BundleOptions bundleOptions;
        bundleOptions.keepDistortion = true;
        bundleOptions.focalError = 0.02;
        std::unique_ptr<Bundle> bundle = synthetic::makeBundle(source.truth, bundleOptions);
        CameraIntrinsicParameters &locked = bundle->intrinsics_prior.at(0);
        locked.camera = synthetic::makeCameraModel(source.truth.cameras[0]);
        locked.camera->setLocked(true);
        imageSet->setDirectory(QDir(folder.path()));
        imageSet->setBundle(*bundle);
        imageSet->syncMetadata();
    }

    AlignmentStages stages()
    {
        AlignmentStages stages = defaultAlignmentStages();
        stages.extractFeatures = [this](HolmvarenImageSet &set, const QDir &features, const HolBundleAdjustmentOptions &,
                                        Approximator::Proxy &proxy) {
            for (std::size_t view = 0; view < source.keypoints.size(); ++view) {
                std::vector<mvg::features::SIOPointFeature> points;
                for (const synthetic::Keypoint &k : source.keypoints[view])
                    points.emplace_back(float(k.position.x()), float(k.position.y()), 2.0f, 0.0f);
                const QString path = featureFilePaths(*set.bundle(), features, view).features;
                ASSERT_TRUE(mvg::features::writeFeatureFile(path.toStdString(), points));
            }
            proxy.finish();
        };
        stages.matchFeatures = [this](const Bundle &, const QDir &, const std::vector<int> &,
                                      const AbstractPairSelector::PairList &, Approximator::Proxy &proxy) {
            mvg::matching::PairWiseMatches matches;
            for (const auto &[pair, list] : source.matches)
                for (const synthetic::Match &match : list)
                    matches[{pair.first, pair.second}].emplace_back(match.first, match.second);
            proxy.finish();
            return matches;
        };
        stages.colorize = [](Bundle &, const QDir &, Approximator::Proxy &proxy) { proxy.finish(); };
        return stages;
    }
};

TEST(AlignmentEndToEnd, SyntheticBlockWithALockedCamera)
{
    EndToEnd scene;
    const std::vector<double> lockedBefore =
        scene.imageSet->bundle()->intrinsics_prior.at(0).camera->intrinsic()->getParams();
    BundleAdjustment alignment(scene.imageSet, scene.stages());
    HolBundleAdjustmentOptions options;
    options.cudaDevices.clear();
    options.telemetryOrientation = HolBundleAdjustmentOptions::No;
    options.pairSelector = std::make_shared<PairwisePairSelector>();
    Approximator::Run run;
    alignment.runAndReport(options, run.root());

    const Bundle &bundle = *scene.imageSet->bundle();
    const std::size_t n = scene.source.truth.views.size();
    ASSERT_EQ(bundle.poses.size(), n) << "every view is oriented";

    const AlignmentAccuracy accuracy = alignmentAccuracy(bundle, scene.source.truth);
    ASSERT_TRUE(accuracy.ok);
    EXPECT_LE(accuracy.medianRotationDegrees, 0.1);
    EXPECT_LE(accuracy.medianCentreError, 0.01 * accuracy.meanBaseline);

    const BundleStatistics statistics = computeBundleStatistics(bundle);
    EXPECT_GT(statistics.tiePoints, 500u);
    EXPECT_LE(statistics.meanReprojectionError, 1.5 * 0.5 * std::sqrt(2.0));

    EXPECT_EQ(bundle.intrinsics.at(0).camera->intrinsic()->getParams(), lockedBefore) << "locked: bit for bit";
    const double trueFocal = scene.source.truth.cameras[1].parameters[0];
    EXPECT_NEAR(bundle.intrinsics.at(1).camera->intrinsic()->getParams()[0], trueFocal, 0.002 * trueFocal);
    EXPECT_TRUE(scene.imageSet->bundleBackup());
}

} // namespace
