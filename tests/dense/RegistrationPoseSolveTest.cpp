#include "dense/RegistrationPoseSolve.h"

#include "dense/PointToPlaneErrorGlobal.h"
#include "tests/dense/CloudFixtures.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <cmath>
#include <limits>
#include <optional>

using korvenda::test::cloudOf;

namespace {

Eigen::Matrix3d rotationAbout(const Eigen::Vector3d &axis, double degrees)
{
    return Eigen::AngleAxisd(degrees * M_PI / 180.0, axis.normalized()).toRotationMatrix();
}

// A 10 x 10 grid at z = 0 and the same grid moved by (0.3, 0.2, 0.05): the
// nearest grid point of each lifted point is the one it was moved from.
void gridAndLifted(std::vector<Eigen::Vector3f> &grid, std::vector<Eigen::Vector3f> &lifted)
{
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j) {
            grid.emplace_back(float(i), float(j), 0.0f);
            lifted.emplace_back(float(i) + 0.3f, float(j) + 0.2f, 0.05f);
        }
}

// The grid as a fixed plane whose normals point up (NaN in x at the listed
// points) and the lifted grid as a free frame, paired by one search: each
// lifted point with the grid point it was moved from.
struct PlaneAndLifted
{
    HolmvarenPointCloud::Ptr plane;
    HolmvarenPointCloud::Ptr source;
    Frame::List frames;

    explicit PlaneAndLifted(const std::vector<std::size_t> &undefinedNormals = {})
    {
        std::vector<Eigen::Vector3f> grid, lifted;
        gridAndLifted(grid, lifted);
        plane = cloudOf(grid);
        source = cloudOf(lifted);
        for (std::size_t i = 0; i < plane->size(); ++i)
            plane->point(i).normalZ = 1.0f;
        for (const std::size_t i : undefinedNormals)
            plane->point(i).normalX = std::nanf("");
        frames = {std::make_shared<Frame>(plane.get(), true, Eigen::Vector3d::Zero()),
                  std::make_shared<Frame>(source.get(), false, Eigen::Vector3d::Zero())};
        for (const auto &frame : frames)
            frame->resample(100.0);
        buildAllPairsNeighbours(frames);
        frames[1]->findCorrespondences(frames, 0.5);
    }
};

} // namespace

TEST(RegistrationPoseSolve, TraceMethodQuaternionOnEveryBranch)
{
    struct Case
    {
        const char *branch;
        Eigen::Matrix3d rotation;
    };
    // Half turns and near half turns make each diagonal element the largest with a negative trace.
    const Case cases[] = {
        {"positive trace", rotationAbout({1, 2, 3}, 40.0)},
        {"identity", Eigen::Matrix3d::Identity()},
        {"x largest", rotationAbout({1, 0.1, 0.2}, 170.0)},
        {"y largest", rotationAbout({0.1, 1, 0.2}, 175.0)},
        {"z largest", rotationAbout({0.2, 0.1, 1}, 180.0)},
        {"exact half turn about x", rotationAbout({1, 0, 0}, 180.0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.branch);
        const Eigen::Vector4d q = quaternionFromRotation(c.rotation);
        EXPECT_NEAR(q.norm(), 1.0, 1e-12);
        const Eigen::Quaterniond eigen(c.rotation);
        // The same rotation as Eigen's, up to the sign of the whole quaternion.
        const double sign = q.dot(eigen.coeffs()) < 0 ? -1.0 : 1.0;
        EXPECT_TRUE(q.isApprox(sign * eigen.coeffs(), 1e-12)) << q.transpose();
        EXPECT_TRUE(rotationFromQuaternion(q).isApprox(c.rotation, 1e-12));
    }
    EXPECT_EQ(quaternionFromRotation(Eigen::Matrix3d::Identity()), Eigen::Vector4d(0, 0, 0, 1));
    EXPECT_EQ(rotationFromQuaternion(Eigen::Vector4d(0, 0, 0, 1)), Eigen::Matrix3d::Identity());
}

TEST(RegistrationPoseSolve, ResidualByHand)
{
    // Source (1, 0, 0) turned a quarter about z to (0, 1, 0) and shifted by
    // (0, 0, 2); target (0, 0, 1) with normal (0, 0, 1), both turned a quarter
    // about x: target point (0, -1, 0), normal (0, -1, 0), then shifted by (0, 3, 0).
    const PointToPlaneErrorGlobal error{{0, 0, 1}, {1, 0, 0}, {0, 0, 1}};
    const double s = std::sqrt(0.5);
    const double qs[4] = {0, 0, s, s};
    const double ts[3] = {0, 0, 2};
    const double qt[4] = {s, 0, 0, s};
    const double tt[3] = {0, 3, 0};
    double residual = 0.0;
    ASSERT_TRUE(error(qs, ts, qt, tt, &residual));
    // n = (0, -1, 0); source (0, 1, 2) minus target (0, 2, 0) = (0, -1, 2).
    EXPECT_NEAR(residual, 1.0, 1e-15);
}

TEST(RegistrationPoseSolve, FramesWithoutPairsKeepTheirPoses)
{
    // A reference plane z = 0 with upward normals and a source 0.05 above it.
    std::vector<Eigen::Vector3f> grid, lifted;
    gridAndLifted(grid, lifted);
    auto plane = cloudOf(grid);
    auto source = cloudOf(lifted);
    auto idle = cloudOf(grid);
    for (auto *cloud : {plane.get(), source.get(), idle.get()})
        for (std::size_t i = 0; i < cloud->size(); ++i)
            cloud->point(i).normalZ = 1.0f;
    Frame::List frames;
    for (auto *cloud : {plane.get(), source.get(), idle.get()}) {
        frames.push_back(std::make_shared<Frame>(cloud, frames.empty(), Eigen::Vector3d::Zero()));
        frames.back()->resample(100.0);
    }
    // The reference and the source start off the identity, so a write-back
    // through a quaternion would show in the last bits.
    Eigen::Matrix4d referencePose = Eigen::Matrix4d::Identity();
    referencePose.topLeftCorner<3, 3>() = rotationAbout({0.3, -0.2, 1.0}, 21.0);
    referencePose.topRightCorner<3, 1>() = Eigen::Vector3d(5.0, -2.0, 1.0);
    frames[0]->setPose(referencePose);
    frames[1]->setPose(referencePose);
    Eigen::Matrix4d idlePose = Eigen::Matrix4d::Identity();
    idlePose.topLeftCorner<3, 3>() = rotationAbout({1, 2, 3}, 33.0);
    idlePose.topRightCorner<3, 1>() = Eigen::Vector3d(0.1, 0.2, 0.3);
    frames[2]->setPose(idlePose);

    // No pairs at all: nothing changes.
    EXPECT_TRUE(solvePoses(frames));
    EXPECT_EQ(frames[1]->pose(), referencePose);

    // The source pairs only with the reference.
    frames[1]->neighbours().push_back({0, 0.0, {}});
    frames[1]->findCorrespondences(frames, 0.5);
    ASSERT_EQ(frames[1]->neighbours()[0].correspondences.size(), 100u);
    // A halted run abandons the solve and keeps the poses.
    EXPECT_FALSE(solvePoses(frames, [] { return true; }));
    EXPECT_EQ(frames[1]->pose(), referencePose);
    EXPECT_TRUE(solvePoses(frames, [] { return false; }));
    EXPECT_EQ(frames[0]->pose(), referencePose) << "the fixed frame is unchanged";
    EXPECT_EQ(frames[2]->pose(), idlePose) << "a frame without pairs is unchanged";
    // The plane fixes the height only: the source comes down by 0.05 in the reference's frame.
    const Eigen::Matrix4d moved = referencePose.inverse() * frames[1]->pose();
    EXPECT_NEAR(moved(2, 3), -0.05, 1e-6) << moved;
    EXPECT_TRUE((moved.topLeftCorner<3, 3>().isApprox(Eigen::Matrix3d::Identity(), 1e-6)));
    EXPECT_EQ(frames[1]->pose().row(3), Eigen::RowVector4d(0, 0, 0, 1));
}

TEST(RegistrationPoseSolve, FailedSolveKeepsThePoses)
{
    // Coordinates near the largest double: the residuals are finite, their
    // derivatives overflow, and the solver cannot take a step.
    std::vector<Eigen::Vector3f> grid;
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j)
            grid.emplace_back(float(i), float(j), 0.0f);
    auto plane = cloudOf(grid);
    auto source = cloudOf(grid);
    for (std::size_t i = 0; i < plane->size(); ++i)
        plane->point(i).normalZ = 1.0f;
    const double far = 1.5e308;
    Frame::List frames{std::make_shared<Frame>(plane.get(), true, Eigen::Vector3d(far, 0, 0)),
                       std::make_shared<Frame>(source.get(), false, Eigen::Vector3d(far, 0, 0.1))};
    for (const auto &frame : frames)
        frame->resample(100.0);
    buildAllPairsNeighbours(frames);
    frames[1]->findCorrespondences(frames, 0.5);
    ASSERT_FALSE(frames[1]->neighbours()[0].correspondences.empty());
    std::size_t skipped = 1;
    EXPECT_FALSE(solvePoses(frames, {}, &skipped));
    EXPECT_EQ(skipped, 0u) << "every pair is finite";
    EXPECT_EQ(frames[1]->pose(), Eigen::Matrix4d::Identity());
}

TEST(RegistrationPoseSolve, PairsThatAreNotFiniteAreLeftOut)
{
    // A source 0.05 above a plane whose normals point up, but for a few that
    // are not numbers (as a degenerate neighbourhood leaves them).
    struct Case
    {
        const char *name;
        std::vector<std::size_t> undefined; // target points with a NaN normal
    };
    const Case cases[] = {{"none", {}}, {"one", {37}}, {"several", {0, 11, 45, 99}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PlaneAndLifted scene(c.undefined);
        Frame::List &frames = scene.frames;
        ASSERT_EQ(frames[1]->neighbours()[0].correspondences.size(), 100u);
        std::size_t skipped = 99;
        ASSERT_TRUE(solvePoses(frames, {}, &skipped));
        // Each source point pairs with the grid point below it: one pair per undefined normal.
        EXPECT_EQ(skipped, c.undefined.size());
        EXPECT_NEAR(frames[1]->pose()(2, 3), -0.05, 1e-6) << frames[1]->pose();
        EXPECT_TRUE((frames[1]->pose().topLeftCorner<3, 3>().isApprox(Eigen::Matrix3d::Identity(), 1e-6)));
    }
}

TEST(RegistrationPoseSolve, InputsTheSolverCannotStepFromFail)
{
    // The lifted grid above the plane solves (see PairsThatAreNotFiniteAreLeftOut);
    // each case spoils one input and the solve must fail with the poses kept.
    const double nan = std::nan("");
    Eigen::Matrix4d undefinedPose = Eigen::Matrix4d::Identity();
    undefinedPose(0, 3) = nan;
    struct Case
    {
        const char *name;
        std::optional<double> scale; // replaces the loss scale the search gave
        Eigen::Matrix4d sourcePose;
        bool solves;
    };
    const Case cases[] = {
        {"sound input", std::nullopt, Eigen::Matrix4d::Identity(), true},
        {"NaN loss scale", nan, Eigen::Matrix4d::Identity(), false},
        {"infinite loss scale", std::numeric_limits<double>::infinity(), Eigen::Matrix4d::Identity(), false},
        {"zero loss scale", 0.0, Eigen::Matrix4d::Identity(), false},
        {"negative loss scale", -1.0, Eigen::Matrix4d::Identity(), false},
        {"source pose not a number", std::nullopt, undefinedPose, false},
    };
    const auto samePose = [](const Eigen::Matrix4d &a, const Eigen::Matrix4d &b) {
        return ((a.array() == b.array()) || (a.array().isNaN() && b.array().isNaN())).all();
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PlaneAndLifted scene;
        Frame::List &frames = scene.frames;
        ASSERT_EQ(frames[1]->neighbours()[0].correspondences.size(), 100u);
        if (c.scale)
            frames[1]->neighbours()[0].scale = *c.scale;
        frames[1]->setPose(c.sourcePose);
        EXPECT_EQ(solvePoses(frames), c.solves);
        if (c.solves) {
            EXPECT_NEAR(frames[1]->pose()(2, 3), -0.05, 1e-6) << frames[1]->pose();
        } else {
            EXPECT_TRUE(samePose(frames[1]->pose(), c.sourcePose)) << frames[1]->pose();
        }
        EXPECT_EQ(frames[0]->pose(), Eigen::Matrix4d::Identity());
    }
}
