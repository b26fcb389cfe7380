#include "nurvo/View.h"

#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

Eigen::Matrix3f intrinsics()
{
    Eigen::Matrix3f K;
    K << 800.f, 0.f, 320.f, 0.f, 790.f, 240.f, 0.f, 0.f, 1.f;
    return K;
}

Workspace::ViewInfo record(const Eigen::Vector3f &axis, float angle, const Eigen::Vector3f &centre)
{
    Workspace::ViewInfo view;
    view.width = 640;
    view.height = 480;
    view.K = intrinsics();
    view.R = Eigen::AngleAxisf(angle, axis.normalized()).toRotationMatrix();
    view.C = centre;
    return view;
}

TEST(View, RelativeSourceOfItselfActsAsTheReference)
{
    const Workspace::ViewInfo info = record(Eigen::Vector3f(0.2f, 1.f, 0.1f), 0.4f, Eigen::Vector3f(3.f, -2.f, 7.f));
    const auto ref = makeRefView(info.width, info.height, info.K);
    const auto same = makeRelativeSrcView(info, info);
    EXPECT_LT((same->R - Eigen::Matrix3f::Identity()).norm(), 1e-6f);
    EXPECT_LT(same->C.norm(), 1e-5f);
    EXPECT_LT(same->t.norm(), 1e-5f);
    const Eigen::Vector3f X(0.5f, -0.25f, 6.f);
    float refDepth = 0.f, srcDepth = 0.f;
    EXPECT_LT((ref->project(X, &refDepth) - same->project(X, &srcDepth)).norm(), 1e-3f);
    EXPECT_NEAR(refDepth, srcDepth, 1e-5f);
    EXPECT_NEAR(ref->depthOf(X), same->depthOf(X), 1e-5f);
    const Eigen::Vector2f pixel(100.5f, 37.f);
    EXPECT_LT((ref->unproject(pixel, 4.f) - same->unproject(pixel, 4.f)).norm(), 1e-4f);
    // Round trip: the pixel and depth that project gives unproject to X.
    EXPECT_LT((ref->unproject(ref->project(X, &refDepth), refDepth) - X).norm(), 1e-4f);
    EXPECT_LT((same->unproject(same->project(X, &srcDepth), srcDepth) - X).norm(), 1e-4f);
    // Directions: the source normalises non-zero vectors, the reference never does.
    const Eigen::Vector3f v(2.f, 0.f, 0.f);
    EXPECT_EQ(ref->directionToView(v), v);
    EXPECT_EQ(ref->directionFromView(v), v);
    EXPECT_LT((same->directionToView(v) - Eigen::Vector3f(1.f, 0.f, 0.f)).norm(), 1e-6f);
    EXPECT_EQ(same->directionToView(Eigen::Vector3f::Zero()), Eigen::Vector3f::Zero());
    EXPECT_EQ(same->directionFromView(Eigen::Vector3f::Zero()), Eigen::Vector3f::Zero());
}

TEST(View, RelativeSourceMatchesTheWorldFrame)
{
    const Workspace::ViewInfo r = record(Eigen::Vector3f(0.f, 1.f, 0.f), 0.3f, Eigen::Vector3f(1.f, 2.f, -3.f));
    const Workspace::ViewInfo s = record(Eigen::Vector3f(1.f, 0.2f, 0.f), -0.2f, Eigen::Vector3f(2.f, 1.5f, -2.5f));
    const auto relative = makeRelativeSrcView(r, s);
    const auto world = makeWorldSrcView(s);
    EXPECT_LT((relative->C - r.R * (s.C - r.C)).norm(), 1e-5f);
    EXPECT_LT((world->C - s.C).norm(), 1e-5f);
    const Eigen::Vector3f Xworld(1.5f, 2.5f, 5.f);
    const Eigen::Vector3f Xref = r.R * (Xworld - r.C);
    float a = 0.f, b = 0.f;
    EXPECT_LT((relative->project(Xref, &a) - world->project(Xworld, &b)).norm(), 2e-3f);
    EXPECT_NEAR(a, b, 1e-4f);
    EXPECT_NEAR(relative->depthOf(Xref), b, 1e-4f);
    const Eigen::Vector3f direction(0.f, 0.f, 1.f);
    EXPECT_LT((relative->directionFromView(direction) - r.R * world->directionFromView(direction)).norm(), 1e-5f);
}

TEST(View, DepthConventionsAndFootprint)
{
    // A K whose last row is not (0, 0, 1): the reference writes X's z, the source h2.
    Eigen::Matrix3f K = intrinsics();
    K(2, 2) = 2.f;
    RefView ref(640, 480, K);
    SrcView src(640, 480, K);
    src.updateProjection();
    const Eigen::Vector3f X(1.f, 1.f, 5.f);
    float refDepth = 0.f, srcDepth = 0.f;
    ref.project(X, &refDepth);
    src.project(X, &srcDepth);
    EXPECT_FLOAT_EQ(refDepth, 5.f);
    EXPECT_FLOAT_EQ(srcDepth, 10.f);

    // unprojectPixel at depth 0: the origin for a reference, the centre for a source.
    const Workspace::ViewInfo info = record(Eigen::Vector3f(0.f, 0.f, 1.f), 0.5f, Eigen::Vector3f(4.f, 5.f, 6.f));
    const auto world = makeWorldSrcView(info);
    world->depth.resize(640, 480, true, 0.f);
    ref.depth.resize(640, 480, true, 0.f);
    EXPECT_EQ(ref.unprojectPixel(Eigen::Vector2i(3, 4)), Eigen::Vector3f::Zero());
    EXPECT_LT((world->unprojectPixel(Eigen::Vector2i(3, 4)) - info.C).norm(), 1e-5f);

    const RefView view(640, 480, intrinsics());
    const Eigen::Vector2f centre(320.f, 240.f);
    EXPECT_NEAR(view.pixelFootprint(centre, Eigen::Vector3f(0.f, 0.f, -1.f), 8.f), 8.f / 800.f, 1e-7f);
    // Tilted 60 degrees: twice the patch.
    const Eigen::Vector3f tilted(std::sin(1.0471976f), 0.f, -std::cos(1.0471976f));
    EXPECT_NEAR(view.pixelFootprint(centre, tilted, 8.f), 16.f / 800.f, 1e-6f);
    EXPECT_LT(view.pixelFootprint(centre, Eigen::Vector3f(0.f, 0.f, 1.f), 8.f), 0.f);
    // Perpendicular to the ray: unbounded (infinite up to the rounding of Kinv).
    EXPECT_GT(std::abs(view.pixelFootprint(centre, Eigen::Vector3f(1.f, 0.f, 0.f), 8.f)), 1e3f);
}

} // namespace
