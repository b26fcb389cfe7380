#include "align/HolOrientation.h"

#include "align/BundleAdjustment.h"
#include "align/GcpGeometry.h"
#include "align/pairs/PairwisePairSelector.h"
#include "camera/CameraModel.h"
#include "core/Approximator.h"
#include "model/HolmvarenImageSet.h"
#include "tests/common/TestHelpers.h"

#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The brighton_beach photographs aligned by the alignment road (telemetry
// frame, metres), or null when the photographs are missing.
std::shared_ptr<HolmvarenImageSet> alignedBrightonBeach()
{
    const QString folder = korvenda::test::sharedDataPath("photos/brighton_beach/images");
    if (folder.isEmpty())
        return nullptr;
    auto set = std::make_shared<HolmvarenImageSet>();
    Approximator::Run load;
    HolmvarenImageSet::loadImagesFromDirectory(*set, QDir(folder), load.root());
    HolBundleAdjustmentOptions options;
    options.cudaDevices.clear();
    options.maxFeatures = 3000;
    options.maxThreads = 3;
    options.telemetryOrientation = HolBundleAdjustmentOptions::No;
    options.pairSelector = std::make_shared<PairwisePairSelector>();
    BundleAdjustment alignment(set);
    Approximator::Run run;
    alignment.runAndReport(options, run.root());
    return set;
}

} // namespace

TEST(HolOrientationData, BrightonBeachGcpsMovedByAKnownSimilarity)
{
    const std::shared_ptr<HolmvarenImageSet> set = alignedBrightonBeach();
    if (!set)
        GTEST_SKIP() << "shared photos brighton_beach/images are missing";
    const Bundle &bundle = *set->bundle();
    ASSERT_GE(bundle.poses.size(), 15u) << "the alignment oriented too few views";

    // Six well-seen tie points, apart by a tenth of the block's extent.
    Eigen::AlignedBox3d box;
    for (const auto &entry : bundle.poses)
        box.extend(entry.second.center());
    const double spacing = 0.1 * box.diagonal().norm();
    std::vector<std::pair<std::size_t, Bundle::Id>> seen;
    for (const auto &[id, landmark] : bundle.landmarks)
        seen.emplace_back(landmark.observations.size(), id);
    std::sort(seen.rbegin(), seen.rend());
    std::vector<Bundle::Id> chosen;
    for (const auto &entry : seen) {
        const Eigen::Vector3d p = bundle.landmarks.at(entry.second).position;
        if (std::all_of(chosen.begin(), chosen.end(),
                        [&](Bundle::Id c) { return (bundle.landmarks.at(c).position - p).norm() > spacing; }))
            chosen.push_back(entry.second);
        if (chosen.size() == 6)
            break;
    }
    ASSERT_EQ(chosen.size(), 6u);

    // The survey frame: a block about 100 m across, turned 2 degrees about a tilted axis and moved.
    const double scale = 100.0 / box.diagonal().norm();
    Eigen::Matrix4d known = Eigen::Matrix4d::Identity();
    known.topLeftCorner<3, 3>() = scale * Eigen::AngleAxisd(2.0 * M_PI / 180.0, Eigen::Vector3d(0.2, -0.3, 1).normalized())
                                      .toRotationMatrix();
    known.topRightCorner<3, 1>() = Eigen::Vector3d(1250.0, -830.0, 42.0);
    std::vector<Bundle::GroundControlPointPrior> priors(6);
    for (std::size_t g = 0; g < 6; ++g) {
        priors[g].position = transformPoint(known, bundle.landmarks.at(chosen[g]).position);
        priors[g].name = QStringLiteral("P%1").arg(g);
        priors[g].control = g >= 4;
    }
    // A nadir block trades focal length for height: the calibration stays as the alignment left it.
    for (auto &entry : set->bundle()->intrinsics)
        entry.second.camera->setLocked(true);
    const auto georeference = [&](const std::vector<Bundle::GroundControlPointPrior> &gcps) {
        auto orientation = std::make_unique<HolOrientation>(set);
        orientation->setGroundControlPoints(gcps, true);
        for (std::size_t g = 0; g < gcps.size(); ++g)
            for (const auto &[view, observation] : bundle.landmarks.at(chosen[g]).observations)
                orientation->setMark(g, view, observation.position);
        return orientation;
    };
    // The alignment stops short of the minimum of this adjustment: settle the block
    // once in its own frame, so that what follows measures the georeference alone.
    {
        std::vector<Bundle::GroundControlPointPrior> settle = priors;
        for (std::size_t g = 0; g < 6; ++g)
            settle[g].position = bundle.landmarks.at(chosen[g]).position;
        const auto orientation = georeference(settle);
        ASSERT_TRUE(orientation->adjustWithoutProgress());
        orientation->apply();
        for (std::size_t g = 0; g < 6; ++g)
            priors[g].position = transformPoint(known, bundle.landmarks.at(chosen[g]).position);
    }
    const auto orientation = georeference(priors);
    ASSERT_TRUE(orientation->adjustWithoutProgress());

    const Bundle &result = orientation->workingBundle();
    for (std::size_t g = 4; g < 6; ++g)
        EXPECT_LT((result.ground_control_points.at(g).position - priors[g].position).norm(), 0.05)
            << "validation point " << g;
    for (const auto &[id, pose] : bundle.poses) {
        ASSERT_TRUE(result.poses.count(id));
        EXPECT_LT((result.poses.at(id).center() - transformPoint(known, pose.center())).norm(), 0.05) << "pose " << id;
    }
}
