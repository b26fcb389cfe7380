#include "camera/BundleDepthProviders.h"

#include "camera/CameraIntrinsicParameters.h"
#include "camera/Pinhole.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace BundleDepth;

namespace {

constexpr double kFocal = 1000, kPpx = 640, kPpy = 480;

// One view at the origin looking along +z, observing the given world points.
std::unique_ptr<Bundle> bundleSeeing(const std::vector<Eigen::Vector3d> &points)
{
    auto bundle = std::make_unique<Bundle>();
    CameraIntrinsicParameters parameters;
    parameters.camera = std::make_shared<Pinhole>(1280, 960, nullptr, kFocal, kPpx, kPpy);
    parameters.camera->updateIntrinsic();
    bundle->intrinsics[0] = parameters;
    bundle->poses[0] = Pose(Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero());
    Bundle::View view;
    view.image_path = "v.jpg";
    bundle->views[0] = view;
    for (std::size_t i = 0; i < points.size(); ++i) {
        Bundle::Landmark landmark;
        landmark.position = points[i];
        Bundle::Landmark::Observation observation;
        observation.position = kFocal * points[i].hnormalized() + Eigen::Vector2d(kPpx, kPpy);
        landmark.observations[0] = observation;
        bundle->landmarks[i] = landmark;
    }
    return bundle;
}

// Depth of the plane z = 10 + 0.2 x - 0.1 y seen at a pixel.
double truthDepth(double px, double py)
{
    const double u = (px - kPpx) / kFocal, v = (py - kPpy) / kFocal;
    return 10.0 / (1.0 - 0.2 * u + 0.1 * v);
}

std::vector<Eigen::Vector3d> planePoints(int n)
{
    std::vector<Eigen::Vector3d> points;
    for (int i = 0; i < n; ++i) {
        const double x = -4 + 8.0 * ((i * 7) % n) / n, y = -3 + 6.0 * ((i * 3) % n) / n;
        points.emplace_back(x, y, 10 + 0.2 * x - 0.1 * y);
    }
    return points;
}

template <typename F>
void expectMessage(F &&f, const char *text)
{
    try {
        f();
        ADD_FAILURE() << "no exception, expected: " << text;
    } catch (const std::runtime_error &error) {
        EXPECT_STREQ(error.what(), text);
    }
}

} // namespace

TEST(BundleDepthProviders, PlaneDepthsWithAnOutlier)
{
    std::vector<Eigen::Vector3d> points = planePoints(40);
    points.push_back({0.5, 0.5, 3.0}); // far off the plane
    const auto bundle = bundleSeeing(points);
    const SinglePlaneDepthProvider single(*bundle, 0);
    const StructureBasedDepthProvider local(*bundle, 0);
    for (const Eigen::Vector2d &p : {Eigen::Vector2d(640, 480), Eigen::Vector2d(100, 50), Eigen::Vector2d(1200, 900)}) {
        EXPECT_NEAR(single.depth(float(p.x()), float(p.y())), truthDepth(p.x(), p.y()), 1e-6);
        EXPECT_EQ(single.depth(float(p.x()), float(p.y())), single.depth(float(p.x()), float(p.y())));
    }
    EXPECT_NEAR(local.depth(100, 50), truthDepth(100, 50), 1e-6);
    const AverageDepthProvider average(*bundle, 0);
    EXPECT_GT(average.depth(0, 0), 9.0);
}

TEST(BundleDepthProviders, NoDepthForParallelRaysOrPlanesBehind)
{
    // The plane x = 0 holds the optical axis: the central ray never meets it.
    const auto sideways = bundleSeeing({{0, -1, 5}, {0, 1, 7}, {0, 2, 12}, {0, -2, 9}});
    EXPECT_TRUE(std::isnan(SinglePlaneDepthProvider(*sideways, 0).depth(float(kPpx), float(kPpy))));
    // Tie points behind the camera: no depth, and the average refuses.
    const auto behind = bundleSeeing({{1, 1, -10}, {-1, 1, -10}, {1, -1, -10}, {0, 0, -10}});
    EXPECT_TRUE(std::isnan(SinglePlaneDepthProvider(*behind, 0).depth(100, 100)));
    expectMessage([&] { AverageDepthProvider(*behind, 0).depth(1, 1); },
                  "AverageDepthProvider: no valid depth available.");
}

TEST(BundleDepthProviders, FailuresAndSmallSets)
{
    const auto empty = bundleSeeing({});
    expectMessage([&] { AverageDepthProvider(*empty, 0).depth(1, 1); },
                  "AverageDepthProvider: no valid depth available.");
    expectMessage([&] { SinglePlaneDepthProvider(*empty, 0); },
                  "Cannot create depth provider: not enough landmarks for plane estimation.");
    expectMessage([&] { StructureBasedDepthProvider(*empty, 0).depth(1, 1); },
                  "StructureBasedDepthProvider: not enough neighbors to estimate depth.");
    EXPECT_THROW(AverageDepthProvider(*empty, 9), std::out_of_range);

    const auto two = bundleSeeing({{0, 0, 10}, {1, 0, 10}});
    expectMessage([&] { StructureBasedDepthProvider(*two, 0).depth(1, 1); },
                  "StructureBasedDepthProvider: not enough neighbors to estimate depth.");

    // Three points: the plane through them, however far from the pixel.
    const auto three = bundleSeeing({{0, 0, 10}, {1, 0, 10}, {0, 1, 10}});
    EXPECT_NEAR(SinglePlaneDepthProvider(*three, 0).depth(10, 10), 10.0, 1e-9);
    EXPECT_NEAR(StructureBasedDepthProvider(*three, 0).depth(1200, 900), 10.0, 1e-9);

    // Collinear neighbours still give a plane (singular-value fallback).
    const auto line = bundleSeeing({{0, 0, 10}, {1, 0, 10}, {2, 0, 10}});
    EXPECT_TRUE(std::isfinite(StructureBasedDepthProvider(*line, 0).depth(float(kPpx), float(kPpy + 100))));

    auto unoriented = bundleSeeing(planePoints(5));
    unoriented->poses.clear();
    expectMessage([&] { SinglePlaneDepthProvider(*unoriented, 0); }, "Cannot create depth provider: view is not defined.");
    expectMessage([&] { StructureBasedDepthProvider(*unoriented, 0).depth(1, 1); },
                  "StructureBasedDepthProvider: provider is not initialized.");
}

TEST(LeastMedianPlane, ScoresAboveTheSampleAndRefits)
{
    // Four coplanar points and one far off: any three-point plane scores 0 on
    // its own sample, so the score must rank beyond it (the fourth residual,
    // 0 only for the true plane).
    std::vector<Eigen::Vector3d> points = {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}, {0.3, 0.3, 5}};
    mvg::robust::Plane plane;
    ASSERT_TRUE(mvg::robust::leastMedianPlane(points, 0.5, 0.99, &plane));
    EXPECT_NEAR(std::abs(plane.normal.z()), 1.0, 1e-9);
    EXPECT_NEAR(plane.distance({5, 5, 1}), 0.0, 1e-9);

    // Noisy points: the refit on the inliers beats any three-point plane.
    std::vector<Eigen::Vector3d> noisy;
    for (int i = 0; i < 60; ++i)
        noisy.emplace_back(i % 8, i / 8, 2.0 + 0.01 * std::sin(i * 1.7));
    ASSERT_TRUE(mvg::robust::leastMedianPlane(noisy, 0.05, 0.99, &plane));
    EXPECT_NEAR(plane.distance({3.5, 3.5, 2.0}), 0.0, 0.003);
    EXPECT_FALSE(mvg::robust::leastMedianPlane({{0, 0, 0}, {1, 1, 1}}, 0.5, 0.99, &plane));
}
