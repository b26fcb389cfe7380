#include "camera/mvg/cameras/PinholeIntrinsic.h"
#include "camera/mvg/cameras/SphericalIntrinsic.h"
#include "camera/mvg/numeric/DampedPseudoInverse3.h"
#include "camera/mvg/sfm/ApplySimilarity.h"
#include "camera/mvg/sfm/SfM_Data.h"

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

using namespace mvg;
using namespace mvg::sfm;
using cameras::IntrinsicParameterType;

namespace {

Eigen::Matrix3d rotationOf(double angle, const Eigen::Vector3d &axis)
{
    return Eigen::AngleAxisd(angle, axis.normalized()).toRotationMatrix();
}

} // namespace

TEST(SfmDataTest, PoseAndIntrinsicDefinedNeedsBothIdsInTheScene)
{
    SfM_Data scene;
    scene.intrinsics[3] = std::make_shared<cameras::Pinhole_Intrinsic>(100, 100, 50, 50, 50);
    scene.poses[7] = geometry::Pose3();
    struct Case
    {
        IndexT intrinsic;
        IndexT pose;
        bool defined;
    };
    for (const Case &c : {Case{3, 7, true}, Case{4, 7, false}, Case{3, 8, false}, Case{UndefinedIndexT, 7, false},
                          Case{3, UndefinedIndexT, false}}) {
        const View view("a.jpg", 1, c.intrinsic, c.pose);
        EXPECT_EQ(scene.IsPoseAndIntrinsicDefined(&view), c.defined) << c.intrinsic << " " << c.pose;
    }
    EXPECT_FALSE(scene.IsPoseAndIntrinsicDefined(nullptr));
    // Views with priors are views: the test of a ViewPriors reads the same ids.
    const ViewPriors priors("b.jpg", 2, 3, 7);
    EXPECT_TRUE(scene.IsPoseAndIntrinsicDefined(&priors));
    EXPECT_EQ(Observation().scale, 1.0f);
}

TEST(SfmDataTest, ViewPriorsDefaults)
{
    const ViewPriors priors;
    EXPECT_FALSE(priors.use_pose_center_prior);
    EXPECT_FALSE(priors.use_pose_rotation_prior);
    EXPECT_FALSE(priors.use_motion_prior);
    EXPECT_FALSE(priors.use_motion_rotation_prior);
    EXPECT_EQ(priors.motion_center_weight, Eigen::Vector3d::Ones());
    EXPECT_EQ(priors.motion_center, Eigen::Vector3d::Zero());
    EXPECT_EQ(priors.motion_rotation_weight, 1.0);
    EXPECT_EQ(priors.motion_angle_weight, 1.0);
    EXPECT_EQ(priors.motion_rotation, Eigen::Vector3d::Zero());
    EXPECT_EQ(priors.sensor_offset.center(), Eigen::Vector3d::Zero());
    EXPECT_EQ(priors.sensor_offset.motion().rotation.angle(), 0.0);
}

// A similarity moves the whole scene rigidly and scales it: every point seen at
// any shutter time sits at s times its old camera coordinates, and the priors'
// sensor positions follow the world.
TEST(SfmDataTest, SimilarityKeepsTheViewOfEveryPointAndMovesThePriors)
{
    SfM_Data scene;
    const geometry::Motion motion(Eigen::AngleAxisd(0.03, Eigen::Vector3d(0.2, 1, 0.1).normalized()),
                                  Eigen::Vector3d(0.4, -0.1, 0.05));
    scene.poses[0] = geometry::Pose3(rotationOf(0.4, {1, 2, 3}), {10, -4, 30}, motion);
    scene.structure[5].X = Eigen::Vector3d(12, 1, -2);
    scene.control_points[9].X = Eigen::Vector3d(-3, 4, 5);
    auto priors = std::make_shared<ViewPriors>("v.jpg", 0, 0, 0);
    priors->pose_center = Eigen::Vector3d(10.5, -4.2, 30.1);
    priors->center_weight = Eigen::Vector3d(0.1, 0.2, 0.3);
    priors->sensor_offset.center() = Eigen::Vector3d(0.05, 0.1, -0.2);
    priors->motion_center = Eigen::Vector3d(0.4, -0.1, 0.05);
    priors->motion_center_weight = Eigen::Vector3d(0.01, 0.01, 0.01);
    scene.views[0] = priors;

    const double s = 2.5;
    const geometry::Similarity3 sim(geometry::Pose3(rotationOf(-0.7, {0.3, -1, 2}), {1, 2, 3}), s);
    SfM_Data moved = scene;
    auto movedPriors = std::make_shared<ViewPriors>(*priors);
    moved.views[0] = movedPriors;
    ApplySimilarity(sim, moved, true);

    const Eigen::Vector3d X = scene.structure[5].X;
    for (double t : {-1.0, -0.3, 0.0, 0.8, 1.0}) {
        const Eigen::Vector3d before = scene.poses[0].transformAt(X, t);
        const Eigen::Vector3d after = moved.poses[0].transformAt(moved.structure[5].X, t);
        EXPECT_LT((after - s * before).norm(), 1e-9) << "t " << t;
    }
    EXPECT_LT((moved.control_points[9].X - sim(Eigen::Vector3d(-3, 4, 5))).norm(), 1e-12);

    const auto sensor = [](const geometry::Pose3 &pose, const ViewPriors &p) {
        return Eigen::Vector3d(pose.center() + pose.rotation().transpose() * p.sensor_offset.center());
    };
    EXPECT_LT((sensor(moved.poses[0], *movedPriors) - sim(sensor(scene.poses[0], *priors))).norm(), 1e-9);
    EXPECT_LT((movedPriors->pose_center - sim(priors->pose_center)).norm(), 1e-12);
    EXPECT_LT((movedPriors->motion_center - moved.poses[0].motion().center).norm(), 1e-12);
    EXPECT_LT((movedPriors->center_weight - s * priors->center_weight).norm(), 1e-12);

    // Without the priors flag the priors stay.
    SfM_Data untouched = scene;
    auto untouchedPriors = std::make_shared<ViewPriors>(*priors);
    untouched.views[0] = untouchedPriors;
    ApplySimilarity(sim, untouched);
    EXPECT_EQ(untouchedPriors->pose_center, priors->pose_center);
}

TEST(SfmDataTest, ConstantIntrinsicParametersFollowTheBits)
{
    const cameras::Pinhole_Intrinsic pinhole(640, 480, 500, 320, 240);
    const cameras::Pinhole_Intrinsic_Brown_T2 brown(640, 480, 500, 320, 240, 0.1, 0.01, 0.001, 0.002, 0.003);
    const cameras::Intrinsic_Spherical spherical(2000, 1000);
    const auto bits = [](std::uint32_t v) { return static_cast<IntrinsicParameterType>(v); };
    struct Case
    {
        const cameras::IntrinsicBase *intrinsic;
        std::uint32_t adjusted;
        std::vector<int> constant;
    };
    const std::vector<Case> cases = {
        {&pinhole, 14, {}},
        {&pinhole, 1, {0, 1, 2}},
        {&pinhole, 15, {0, 1, 2}},
        {&pinhole, 2, {1, 2}},
        {&pinhole, 8, {0, 1, 2}},
        {&brown, 14, {}},
        {&brown, 6, {3, 4, 5, 6, 7}},
        {&brown, 8, {0, 1, 2}},
        {&brown, 9, {0, 1, 2, 3, 4, 5, 6, 7}},
        {&spherical, 14, {}},
        {&spherical, 1, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.intrinsic->subsetParameterization(bits(c.adjusted)), c.constant)
            << "type " << c.intrinsic->getType() << " bits " << c.adjusted;
}

TEST(SfmDataTest, DampedPseudoInverseOfSymmetricThreeByThree)
{
    const Eigen::Matrix3d d = Eigen::Vector3d(1, 2, 4).asDiagonal();
    EXPECT_LT((DampedPseudoInverse3(d, 0) - Eigen::Vector3d(1, 0.5, 0.25).asDiagonal().toDenseMatrix()).norm(), 1e-15);
    EXPECT_LT((DampedPseudoInverse3(d, 1) - Eigen::Vector3d(0.5, 1.0 / 3, 0.2).asDiagonal().toDenseMatrix()).norm(),
              1e-15);
    // A negative damping counts as 0; a negative or tiny eigenvalue contributes nothing.
    EXPECT_LT((DampedPseudoInverse3(d, -5) - DampedPseudoInverse3(d, 0)).norm(), 1e-15);
    const Eigen::Matrix3d singular = Eigen::Vector3d(-3, 2, 1e-13).asDiagonal();
    EXPECT_LT((DampedPseudoInverse3(singular, 0) - Eigen::Vector3d(0, 0.5, 0).asDiagonal().toDenseMatrix()).norm(),
              1e-15);
    // Only the symmetric part counts.
    Eigen::Matrix3d skewed = d;
    skewed(0, 1) = 3;
    skewed(1, 0) = -3;
    EXPECT_LT((DampedPseudoInverse3(skewed, 0) - DampedPseudoInverse3(d, 0)).norm(), 1e-15);
    // A rotated matrix gives the rotated inverse.
    const Eigen::Matrix3d q = rotationOf(0.8, {1, -2, 0.5});
    EXPECT_LT((DampedPseudoInverse3(q * d * q.transpose(), 0) - q * d.inverse() * q.transpose()).norm(), 1e-12);
    Eigen::Matrix3d broken = d;
    broken(2, 2) = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(DampedPseudoInverse3(broken, 0), Eigen::Matrix3d::Zero());
}
