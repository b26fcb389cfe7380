#include "align/pairs/MixedPairSelector.h"
#include "align/pairs/TelemetryPairSelector.h"
#include "align/pairs/ViewFrustum.h"
#include "core/Approximator.h"
#include "tests/align/PairSelectionTestSupport.h"

#include <gtest/gtest.h>

#include <tbb/task_arena.h>

#include <random>

using pairtest::imageSetOf;
using pairtest::ViewSpec;
using PairList = AbstractPairSelector::PairList;

namespace {

// A camera looking straight down from centre; 100 x 100 pixels, focal 100:
// at depth 100 the base is a 100 x 100 square under the camera.
pairs::ViewFrustum nadirFrustum(unsigned long id, const Eigen::Vector3d &centre, double depth = 100.0)
{
    Eigen::Matrix3d down;
    down << 1, 0, 0, 0, -1, 0, 0, 0, -1;
    pairs::ViewFrustum frustum;
    frustum.viewId = id;
    pairs::buildViewFrustum(frustum, centre, down, {100, 100, 100.0, 50.0, 50.0}, depth);
    return frustum;
}

} // namespace

TEST(ViewFrustum, NadirPyramidGeometry)
{
    const auto f = nadirFrustum(1, {0, 0, 0});
    ASSERT_TRUE(f.valid);
    EXPECT_EQ(f.vertices[1], Eigen::Vector3d(-50, 50, -100)); // pixel (0, 0): image y points south
    EXPECT_EQ(f.vertices[3], Eigen::Vector3d(50, -50, -100));
    EXPECT_NEAR(f.maxEdgeLength, std::sqrt(50.0 * 50 + 50 * 50 + 100 * 100), 1e-12);
    EXPECT_TRUE(f.faceNormals[0].isApprox(Eigen::Vector3d(0, 0, 1)) || f.faceNormals[0].isApprox(Eigen::Vector3d(0, 0, -1)));

    // A focal length of 0 gives infinite corners: no pyramid.
    pairs::ViewFrustum broken;
    pairs::buildViewFrustum(broken, {0, 0, 0}, Eigen::Matrix3d::Identity(), {100, 100, 0.0, 50, 50}, 100.0);
    EXPECT_FALSE(broken.valid);
}

TEST(ViewFrustum, TouchingIntersectingAndFarPyramids)
{
    struct Case
    {
        const char *name;
        double offset; // of the second camera along x; footprints are 100 wide
        bool paired;
    };
    const Case cases[] = {
        {"same place", 0.0, true},
        {"footprints overlap", 60.0, true},
        {"bases share an edge (touching)", 100.0, true},
        {"half a metre gap", 100.5, false},
        {"far apart: beyond the bounding spheres", 1000.0, false},
    };
    const auto a = nadirFrustum(1, {0, 0, 0});
    for (const Case &c : cases) {
        const auto b = nadirFrustum(2, {c.offset, 0, 0});
        EXPECT_EQ(pairs::frustaIntersect(a, b), c.paired) << c.name;
        EXPECT_EQ(pairs::frustaIntersect(b, a), c.paired) << c.name << " (swapped)";
    }
    // A shallower pyramid under the gap no longer reaches: depth decides.
    EXPECT_FALSE(pairs::frustaIntersect(nadirFrustum(1, {0, 0, 0}, 50.0), nadirFrustum(2, {60, 0, 0}, 50.0)));
    // Apex of one inside the other (oblique geometry handled by the edge axes).
    EXPECT_TRUE(pairs::frustaIntersect(a, nadirFrustum(2, {0, 0, -50})));
}

TEST(TelemetryPairSelector, PairsOnlyImagesWithIntersectingPyramids)
{
    // 1, 2, 3 in a row 60 m apart at 100 m above ground (footprints 100 m wide):
    // 1-2 and 2-3 overlap, 1-3 do not. The others never take part.
    std::vector<ViewSpec> specs{
        {3, {120, 0, 100}, -90, 100}, {1, {0, 0, 100}, -90, 100}, {2, {60, 0, 100}, -90, 100},
        {4, {60, 0, 100}, -90, 100},  // disabled
        {5, {60, 0, 100}, -90, 100},  // no telemetry
        {6, {60, 0, 100}, -90, 100},  // spherical camera
    };
    specs[3].enabled = false;
    specs[4].telemetry = false;
    specs[5].spherical = true;
    const auto set = imageSetOf(specs);

    const TelemetryPairSelector selector;
    const PairList expected{{1, 2}, {2, 3}};
    EXPECT_EQ(selector.getPairs(set.get(), nullptr), expected);
    const auto selection = selector.select(set.get(), nullptr);
    EXPECT_EQ(selection.withoutPyramid, (std::vector<unsigned long>{5, 6}));

    // Without a height above ground the base lies 100000 away: all three meet.
    std::vector<ViewSpec> unknownHeight{{1, {0, 0, 100}}, {2, {60, 0, 100}}, {3, {120, 0, 100}}};
    EXPECT_EQ(selector.getPairs(imageSetOf(unknownHeight).get(), nullptr), (PairList{{1, 2}, {1, 3}, {2, 3}}));
    // A fly height takes the place of the missing height, on the mixed selector as well.
    TelemetryPairSelector flying;
    flying.setFlyHeight(100.0);
    EXPECT_EQ(flying.getPairs(imageSetOf(unknownHeight).get(), nullptr), expected);
    MixedPairSelector mixed;
    mixed.setFlyHeight(100.0);
    EXPECT_EQ(mixed.flyHeight(), 100.0);
    EXPECT_EQ(mixed.candidatePairs(imageSetOf(unknownHeight).get(), nullptr), expected);
    // A target distance wins over the height.
    for (auto &spec : unknownHeight)
        spec.targetDistance = 40.0;
    EXPECT_TRUE(flying.getPairs(imageSetOf(unknownHeight).get(), nullptr).empty());

    // Fewer than two pyramids: nothing.
    EXPECT_TRUE(selector.getPairs(imageSetOf({{1}}).get(), nullptr).empty());
    EXPECT_TRUE(selector.getPairs(imageSetOf({}).get(), nullptr).empty());
}

TEST(TelemetryPairSelector, SameSortedListForAnyThreadCount)
{
    // 300 cameras scattered over 2 km with random tilts.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> place(0.0, 2000.0), tilt(-90.0, -40.0), height(60.0, 140.0);
    std::vector<ViewSpec> specs;
    for (unsigned long id = 0; id < 300; ++id)
        specs.push_back({id * 3 + 1, {place(random), place(random), height(random)}, tilt(random), 100.0});
    const auto set = imageSetOf(specs);

    auto run = [&](int threads) {
        PairList pairs;
        tbb::task_arena(threads).execute([&] { pairs = TelemetryPairSelector().getPairs(set.get(), nullptr); });
        return pairs;
    };
    const PairList one = run(1);
    ASSERT_GT(one.size(), 300u);
    EXPECT_TRUE(std::is_sorted(one.begin(), one.end()));
    EXPECT_TRUE(std::adjacent_find(one.begin(), one.end()) == one.end());
    for (const auto &pair : one)
        ASSERT_LT(pair.first, pair.second);
    EXPECT_EQ(run(8), one);
}

TEST(TelemetryPairSelector, ProgressAndStop)
{
    const auto set = imageSetOf({{1, {0, 0, 100}, -90, 100}, {2, {60, 0, 100}, -90, 100}});
    Approximator::Run run;
    EXPECT_EQ(TelemetryPairSelector().getPairs(set.get(), &run.root()).size(), 1u);

    Approximator::Run stopped;
    stopped.control().stop();
    EXPECT_THROW(TelemetryPairSelector().getPairs(set.get(), &stopped.root()), std::runtime_error);
}

TEST(MixedPairSelector, ImagesWithoutPyramidAreProposedWithEveryImage)
{
    // 1-2 overlap, 3 lies far away, 4 and 5 have no telemetry, 6 is disabled.
    std::vector<ViewSpec> specs{{1, {0, 0, 100}, -90, 100}, {2, {60, 0, 100}, -90, 100},
                                {3, {5000, 0, 100}, -90, 100}, {4}, {5}, {6}};
    specs[3].telemetry = false;
    specs[4].telemetry = false;
    specs[5].enabled = false;
    const PairList expected{{1, 2}, {1, 4}, {1, 5}, {2, 4}, {2, 5}, {3, 4}, {3, 5}, {4, 5}};
    EXPECT_EQ(MixedPairSelector().candidatePairs(imageSetOf(specs).get(), nullptr), expected);
}

TEST(MixedPairSelector, DefaultsAndForwarding)
{
    MixedPairSelector mixed;
    EXPECT_EQ(mixed.flyHeight(), 0.0);
    EXPECT_EQ(mixed.maxFeatures(), 4000u);
    EXPECT_EQ(mixed.minMatches(), 40u);
    EXPECT_TRUE(mixed.cudaDevices().empty());
    mixed.setMaxFeatures(100);
    mixed.setMinMatches(12);
    mixed.setCudaDevices({0, 1});
    EXPECT_EQ(mixed.maxFeatures(), 100u);
    EXPECT_EQ(mixed.minMatches(), 12u);
    EXPECT_EQ(mixed.cudaDevices(), (std::vector<int>{0, 1}));
}
