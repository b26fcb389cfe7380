#include "align/HolOrientation.h"

#include "GcpTestScene.h"
#include "camera/Pinhole.h"
#include "model/HolmvarenImageSet.h"

#include <gtest/gtest.h>

#include <chrono>

using korvenda::test::GcpScene;
using korvenda::test::GcpSceneOptions;
using korvenda::test::makeGcpScene;
using korvenda::test::markGcps;

namespace {

// Two nadir cameras 10 m above the ground (z = 0), 2 m apart; view 0 sees the given tie points.
struct PlaneScene
{
    std::shared_ptr<HolmvarenImageSet> imageSet = std::make_shared<HolmvarenImageSet>();
    Pose pose0;

    explicit PlaneScene(const std::vector<Eigen::Vector3d> &tiePoints,
                        const std::vector<Eigen::Vector2d> &pixels = {})
    {
        Bundle bundle;
        auto camera = std::make_shared<Pinhole>(640, 480, nullptr, 500.0, 320.0, 240.0);
        camera->updateIntrinsic();
        bundle.intrinsics[0].camera = camera;
        const Eigen::Matrix3d down = Eigen::Vector3d(1, -1, -1).asDiagonal();
        pose0 = Pose(down, Eigen::Vector3d(0, 0, 10));
        for (Bundle::Id v = 0; v < 2; ++v) {
            bundle.views[v] = Bundle::View{QStringLiteral("view%1.jpg").arg(v), v, v, 0};
            bundle.poses[v] = Pose(down, Eigen::Vector3d(2.0 * static_cast<double>(v), 0, 10));
        }
        for (std::size_t i = 0; i < tiePoints.size(); ++i) {
            Bundle::Landmark &landmark = bundle.landmarks[i];
            landmark.position = tiePoints[i];
            landmark.observations[0].position = i < pixels.size() ? pixels[i] : camera->projectWorldPoint(pose0, tiePoints[i]);
        }
        imageSet->setBundle(bundle);
        imageSet->syncMetadata();
    }

    Eigen::Vector2d pixelOf(const Eigen::Vector3d &world) const
    {
        return imageSet->bundle()->intrinsics.at(0).camera->projectWorldPoint(pose0, world);
    }
};

Bundle::GroundControlPoint singleMark(const Eigen::Vector2d &pixel)
{
    Bundle::GroundControlPoint record;
    record.observations[0].position = pixel;
    return record;
}

} // namespace

TEST(HolOrientationMarks, NearestLandmarksSortByDistanceThenId)
{
    // Squared distances from (100, 100): 1, 1, 4, 9 and 0 (ids 0 .. 4).
    const std::vector<Eigen::Vector2d> pixels{{101, 100}, {100, 99}, {102, 100}, {100, 103}, {100, 100}};
    const PlaneScene scene(std::vector<Eigen::Vector3d>(5, Eigen::Vector3d::Zero()), pixels);
    const HolOrientation orientation(scene.imageSet);
    const Eigen::Vector2d p(100, 100);
    const struct
    {
        int count;
        std::set<Bundle::Id> expected;
    } cases[] = {{5, {0, 1, 2, 3, 4}}, {2, {4, 0}}, {3, {4, 0, 1}}, {0, {}}, {9, {0, 1, 2, 3, 4}}};
    for (const auto &c : cases)
        EXPECT_EQ(orientation.nearestLandmarks(0, c.count, p), c.expected) << "count " << c.count;
    EXPECT_THROW(orientation.nearestLandmarks(7, 1, p), std::out_of_range);
    EXPECT_TRUE(orientation.nearestLandmarks(7, 0, p).empty()) << "count 0 looks nothing up";
}

TEST(HolOrientationMarks, SingleViewPositionsFromNearbyTiePoints)
{
    const Eigen::Vector3d ground(0.8, -0.6, 0.0);
    const struct
    {
        const char *name;
        std::vector<Eigen::Vector3d> tiePoints;
        bool ok;
        bool onGround; // the known answer is ground itself
    } cases[] = {
        {"three on the ground", {{1, 1, 0}, {-1, 0.5, 0}, {0.5, -1.5, 0}}, true, true},
        // Four on the ground and one on a roof: the robust fit keeps the ground.
        {"four and an outlier", {{3, 0, 5}, {1, 1, 0}, {-1, 0.5, 0}, {0.5, -1.5, 0}, {1.5, -0.5, 0}}, true, true},
        {"five on the ground", {{1, 1, 0}, {-1, 0.5, 0}, {0.5, -1.5, 0}, {1.5, -0.5, 0}, {0, 1, 0}}, true, true},
        {"one", {{1, 1, 0}}, true, false},
        {"two", {{1, 1, 0}, {-1, 1, 0}}, true, false},
        // A vertical plane that holds the viewing ray (x - 0.8 z / 10 = 0.8 along the ray).
        {"plane along the ray", {{0, 0, 10}, {0.8, 5, 0}, {0.4, -3, 5}}, false, false},
        {"plane behind the camera", {{1, 1, 20}, {-1, 0.5, 20}, {0.5, -1.5, 20}}, false, false},
    };
    for (const auto &c : cases) {
        const PlaneScene scene(c.tiePoints);
        const HolOrientation orientation(scene.imageSet);
        Bundle::GroundControlPoint record = singleMark(scene.pixelOf(ground));
        ASSERT_EQ(orientation.estimateGcpPosition(record), c.ok) << c.name;
        if (!c.ok) {
            EXPECT_TRUE(record.position.hasNaN()) << c.name;
            continue;
        }
        const Eigen::Vector3d centre(0, 0, 10);
        const Eigen::Vector3d u = (ground - centre).normalized();
        // Always on the viewing ray.
        EXPECT_LT(((record.position - centre).cross(u)).norm(), 1e-9) << c.name;
        if (c.onGround)
            EXPECT_LT((record.position - ground).norm(), 1e-9) << c.name;
        const Eigen::Vector3d k0 = c.tiePoints[0];
        if (c.tiePoints.size() == 1) // the foot of the perpendicular from the tie point
            EXPECT_NEAR((record.position - centre).dot(u), (k0 - centre).dot(u), 1e-9);
        if (c.tiePoints.size() == 2) {
            const Eigen::Vector3d line = c.tiePoints[1] - k0;
            const Eigen::Vector3d normal = line.cross(line.cross(u));
            EXPECT_NEAR((record.position - k0).dot(normal.normalized()), 0.0, 1e-9);
        }
    }
}

TEST(HolOrientationMarks, TwoObservationsTriangulateAndNoneGivesNothing)
{
    const Eigen::Vector3d point(0.5, 0.5, 1.0); // above the tie points' plane
    const PlaneScene scene({{1, 1, 0}, {-1, 0.5, 0}, {0.5, -1.5, 0}});
    const HolOrientation orientation(scene.imageSet);
    const Bundle &bundle = *scene.imageSet->bundle();
    Bundle::GroundControlPoint record;
    for (Bundle::Id v = 0; v < 2; ++v)
        record.observations[v].position =
            bundle.intrinsics.at(0).camera->projectWorldPoint(bundle.poses.at(v), point);
    ASSERT_TRUE(orientation.estimateGcpPosition(record));
    EXPECT_LT((record.position - point).norm(), 1e-6);

    for (auto &entry : record.observations)
        entry.second.enabled = false;
    EXPECT_FALSE(orientation.estimateGcpPosition(record));
    EXPECT_TRUE(record.position.hasNaN());
}

TEST(HolOrientationMarks, UnknownMarksAreIdentifiedAndConfirmed)
{
    const GcpScene scene = makeGcpScene(GcpSceneOptions());
    HolOrientation orientation(scene.imageSet);
    orientation.setGroundControlPoints(scene.priors, true);
    markGcps(orientation, scene, {0, 1, 2});
    // Unknown marks of GCPs 4 and 6, each in one view.
    for (const std::size_t g : {4u, 6u}) {
        const auto &[view, pixel] = *scene.observed[g].begin();
        orientation.addUnknownMark(view, pixel);
    }
    ASSERT_EQ(orientation.identifiedMarks().size(), 2u);
    EXPECT_TRUE(orientation.hasIdentifiedMark(4));
    EXPECT_TRUE(orientation.hasIdentifiedMark(6));
    EXPECT_EQ(orientation.identifiedMarks().at(4).observations.begin()->second.position,
              scene.observed[4].begin()->second);
    EXPECT_TRUE(orientation.combinedGcps().count(6));
    EXPECT_TRUE(orientation.unknownMarkPositions(0).empty()) << "shown through the combined set";

    orientation.confirmUnknownMarks();
    EXPECT_TRUE(orientation.identifiedMarks().empty());
    EXPECT_TRUE(orientation.unknownMarks().empty());
    EXPECT_TRUE(orientation.hasEnabledMark(4));
    EXPECT_TRUE(orientation.hasEnabledMark(6));

    // Clearing a mark takes its GCP out of the known set; clearing twice changes nothing more.
    orientation.clearMark(6);
    orientation.clearMark(6);
    EXPECT_FALSE(orientation.hasEnabledMark(6));
    EXPECT_EQ(orientation.markedGcps().size(), 4u);
}

TEST(HolOrientationMarks, AtMostFourUnknownMarksAndTooFewCandidates)
{
    const GcpScene scene = makeGcpScene(GcpSceneOptions());
    HolOrientation orientation(scene.imageSet);
    orientation.setGroundControlPoints(scene.priors, true);
    for (int i = 0; i < 5; ++i)
        orientation.addUnknownMark(static_cast<Bundle::Id>(i), Eigen::Vector2d(100 + i, 100));
    ASSERT_EQ(orientation.unknownMarks().size(), 4u);
    EXPECT_EQ(orientation.unknownMarks().front().observations.at(1).position, Eigen::Vector2d(101, 100));

    // Five of seven GCPs marked: two candidates, so the two oldest marks go.
    markGcps(orientation, scene, {0, 1, 2, 3, 4});
    EXPECT_EQ(orientation.unknownMarks().size(), 2u);
    EXPECT_EQ(orientation.unknownMarks().front().observations.at(3).position, Eigen::Vector2d(103, 100));
}

TEST(HolOrientationMarks, HundredGcpsWithFourMarksStayWithinTheBudget)
{
    GcpSceneOptions options;
    options.controlPoints = 100;
    options.validationPoints = 0;
    const GcpScene scene = makeGcpScene(options);
    ASSERT_GE(scene.priors.size(), 60u) << "the block holds fewer well-separated points";
    HolOrientation orientation(scene.imageSet);
    orientation.setGroundControlPoints(scene.priors, true);
    markGcps(orientation, scene, {0, 1, 2});
    const std::vector<std::size_t> unknown{10, 20, 30, 40};
    const auto start = std::chrono::steady_clock::now();
    for (const std::size_t g : unknown) {
        // The view where the GCP lies nearest the image centre.
        std::pair<Bundle::Id, Eigen::Vector2d> best = *scene.observed[g].begin();
        for (const auto &entry : scene.observed[g])
            if ((entry.second - Eigen::Vector2d(320, 240)).norm() < (best.second - Eigen::Vector2d(320, 240)).norm())
                best = entry;
        orientation.addUnknownMark(best.first, best.second);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (const std::size_t g : unknown)
        EXPECT_TRUE(orientation.hasIdentifiedMark(g)) << "GCP " << g;
    EXPECT_LT(seconds, 60.0) << "the unbounded search would run for hours";
}
