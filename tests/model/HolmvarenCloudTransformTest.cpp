#include "model/HolmvarenCloud.h"
#include "tests/model/CloudTestSupport.h"

#include <cmath>
#include <cstring>
#include <random>

#include <Eigen/Geometry>
#include <gtest/gtest.h>

using korvenda::test::ChangeRecorder;
using korvenda::test::makePoint;

namespace {

using Matrix34d = HolmvarenCloud::Matrix34d;

Matrix34d rotationZ(double degrees, const Eigen::Vector3d &translation = Eigen::Vector3d::Zero())
{
    Matrix34d m;
    m.leftCols<3>() = Eigen::AngleAxisd(degrees * M_PI / 180.0, Eigen::Vector3d::UnitZ()).toRotationMatrix();
    m.col(3) = translation;
    return m;
}

Eigen::Vector3d projectPosition(const HolmvarenCloud &cloud, std::size_t i)
{
    const PointXYZRGBL &p = cloud.point(i);
    return Eigen::Vector3d(cloud.origin().x + p.x, cloud.origin().y + p.y, cloud.origin().z + p.z);
}

bool sameBytes(const std::vector<PointXYZRGBL> &a, const std::vector<PointXYZRGBL> &b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(PointXYZRGBL)) == 0;
}

} // namespace

TEST(HolmvarenCloudTransformTest, IdentityWithSameOriginChangesNoBit)
{
    HolmvarenCloud cloud;
    PointXYZRGBL p = makePoint(1.25f, -3.5f, 7.0f);
    p.normalX = 0.6f;
    p.normalY = 0.8f;
    cloud.addPoint(p, true);
    cloud.setOrigin(Origin{10.5, 20.25, 3.0});
    const std::vector<PointXYZRGBL> before = *cloud.points();
    ChangeRecorder recorder(cloud);
    cloud.transform(Matrix34d::Identity(), cloud.origin());
    EXPECT_TRUE(sameBytes(*cloud.points(), before));
    EXPECT_EQ(recorder.changes, std::vector<int>({0x1F}));
}

TEST(HolmvarenCloudTransformTest, TranslationOnlyMovesTheOrigin)
{
    HolmvarenCloud cloud;
    cloud.addPoint(makePoint(1.1f, 2.2f, 3.3f), true);
    const std::vector<PointXYZRGBL> before = *cloud.points();
    Matrix34d m = Matrix34d::Identity();
    m.col(3) = Eigen::Vector3d(500000.125, 5000000.5, 250.0);
    cloud.transform(m);
    EXPECT_TRUE(sameBytes(*cloud.points(), before));
    EXPECT_EQ(cloud.origin(), (Origin{500000.125, 5000000.5, 250.0}));
}

TEST(HolmvarenCloudTransformTest, RotationTurnsPointsNormalsAndOrigin)
{
    HolmvarenCloud cloud;
    PointXYZRGBL p = makePoint(1.0f, 0.0f, 0.0f);
    p.normalX = 1.0f;
    cloud.addPoint(p, true);
    cloud.setOrigin(Origin{5.0, 0.0, 2.0});
    // The point is (1, 0, 0) relative to the origin (5, 0, 2).
    cloud.point(0).x = 1.0f;
    cloud.point(0).y = 0.0f;
    cloud.point(0).z = 0.0f;
    cloud.transform(rotationZ(90.0));
    const PointXYZRGBL &q = cloud.point(0);
    EXPECT_NEAR(q.x, 0.0f, 1e-6f);
    EXPECT_NEAR(q.y, 1.0f, 1e-6f);
    EXPECT_NEAR(q.z, 0.0f, 1e-6f);
    EXPECT_NEAR(q.normalX, 0.0f, 1e-6f);
    EXPECT_NEAR(q.normalY, 1.0f, 1e-6f);
    EXPECT_NEAR(cloud.origin().x, 0.0, 1e-12);
    EXPECT_NEAR(cloud.origin().y, 5.0, 1e-12);
    EXPECT_NEAR(cloud.origin().z, 2.0, 1e-12);
}

TEST(HolmvarenCloudTransformTest, ScaleKeepsUnitNormalsAndZeroNormals)
{
    HolmvarenCloud cloud;
    PointXYZRGBL a = makePoint(1.0f, 2.0f, 3.0f);
    a.normalZ = 1.0f;
    cloud.addPoint(a, false);
    cloud.addPoint(makePoint(-1.0f, 0.5f, 0.0f), true);
    Matrix34d m = Matrix34d::Zero();
    m.leftCols<3>() = 2.0 * Eigen::Matrix3d::Identity();
    cloud.transform(m);
    EXPECT_EQ(cloud.point(0).x, 2.0f);
    EXPECT_EQ(cloud.point(0).z, 6.0f);
    EXPECT_EQ(cloud.point(1).y, 1.0f);
    EXPECT_FLOAT_EQ(cloud.point(0).normalZ, 1.0f);
    EXPECT_EQ(cloud.point(1).normalX, 0.0f);
    EXPECT_EQ(cloud.point(1).normalY, 0.0f);
    EXPECT_EQ(cloud.point(1).normalZ, 0.0f);
}

TEST(HolmvarenCloudTransformTest, NewOriginShiftsLikeSetOrigin)
{
    HolmvarenCloud a;
    HolmvarenCloud b;
    for (HolmvarenCloud *cloud : {&a, &b}) {
        cloud->addPoint(makePoint(0.5f, 1.5f, -2.0f), false);
        cloud->addPoint(makePoint(100.0f, -40.0f, 3.0f), true);
    }
    ChangeRecorder recorder(b);
    a.setOrigin(Origin{-7.0, 3.0, 1.0});
    b.transform(Matrix34d::Identity(), Origin{-7.0, 3.0, 1.0});
    EXPECT_EQ(recorder.changes, std::vector<int>({0x1F}));
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_FLOAT_EQ(a.point(i).x, b.point(i).x);
        EXPECT_FLOAT_EQ(a.point(i).y, b.point(i).y);
        EXPECT_FLOAT_EQ(a.point(i).z, b.point(i).z);
    }
    EXPECT_EQ(a.point(0).x, 7.5f);
}

TEST(HolmvarenCloudTransformTest, RemovedPointsAreTransformedToo)
{
    HolmvarenCloud cloud;
    for (int i = 0; i < 4; ++i)
        cloud.addPoint(makePoint(float(i)), false);
    cloud.resetHistory();
    cloud.removePoints(std::make_shared<HolmvarenCloud::IndexList>(HolmvarenCloud::IndexList{0, 1}));
    Matrix34d m = Matrix34d::Zero();
    m.leftCols<3>() = 3.0 * Eigen::Matrix3d::Identity();
    cloud.transform(m);
    cloud.undo();
    std::vector<float> xs;
    for (const PointXYZRGBL *p = cloud.pointsBegin(); p != cloud.pointsEnd(); ++p)
        xs.push_back(p->x);
    std::sort(xs.begin(), xs.end());
    EXPECT_EQ(xs, std::vector<float>({0.0f, 3.0f, 6.0f, 9.0f}));
}

// Far from the project origin the single-precision coordinates stay small:
// a rotation about a UTM position keeps millimetre accuracy, where floats of
// the project coordinates themselves would be off by decimetres.
TEST(HolmvarenCloudTransformTest, KeepsDoublePrecisionAtUtmCoordinates)
{
    const Origin utm{500000.0, 5000000.0, 120.0};
    std::mt19937 random(7);
    std::uniform_real_distribution<float> local(-150.0f, 150.0f);
    HolmvarenCloud cloud;
    for (int i = 0; i < 1000; ++i)
        cloud.addPoint(makePoint(local(random), local(random), local(random) / 10.0f), false);
    cloud.resetHistory();
    cloud.setOrigin(utm);
    // setOrigin from (0, 0, 0) moved the local coordinates; put them back relative to utm.
    for (std::size_t i = 0; i < cloud.storedCount(); ++i) {
        cloud.point(i).x = local(random);
        cloud.point(i).y = local(random);
        cloud.point(i).z = local(random) / 10.0f;
    }

    std::vector<Eigen::Vector3d> before;
    for (std::size_t i = 0; i < cloud.storedCount(); ++i)
        before.push_back(projectPosition(cloud, i));

    // Rotate 30 degrees about a pivot 1 km away, then shift by a few metres.
    const Eigen::Vector3d pivot(501000.0, 5000500.0, 0.0);
    Matrix34d m = rotationZ(30.0);
    m.col(3) = pivot - m.leftCols<3>() * pivot + Eigen::Vector3d(3.25, -1.5, 0.75);
    cloud.transform(m);
    for (std::size_t i = 0; i < before.size(); ++i) {
        const Eigen::Vector3d expected = m.leftCols<3>() * before[i] + m.col(3);
        EXPECT_LT((projectPosition(cloud, i) - expected).norm(), 1e-3) << "point " << i;
    }

    // Move onto another far origin and back with the two-argument form.
    const Matrix34d identity = Matrix34d::Identity();
    const Origin other{500900.0, 5000900.0, 80.0};
    std::vector<Eigen::Vector3d> moved;
    for (std::size_t i = 0; i < cloud.storedCount(); ++i)
        moved.push_back(projectPosition(cloud, i));
    cloud.transform(identity, other);
    EXPECT_EQ(cloud.origin(), other);
    for (std::size_t i = 0; i < moved.size(); ++i)
        EXPECT_LT((projectPosition(cloud, i) - moved[i]).norm(), 1e-3) << "point " << i;
}

TEST(HolmvarenCloudTransformTest, SetOriginRoundTrips)
{
    HolmvarenCloud cloud;
    cloud.addPoint(makePoint(12.345f, -67.89f, 0.5f), true);
    const PointXYZRGBL before = cloud.point(0);
    cloud.setOrigin(Origin{});
    EXPECT_EQ(cloud.point(0).x, before.x);
    cloud.setOrigin(Origin{500000.0, 5000000.0, 100.0});
    EXPECT_EQ(cloud.origin(), (Origin{500000.0, 5000000.0, 100.0}));
    cloud.setOrigin(Origin{});
    EXPECT_NEAR(cloud.point(0).x, before.x, 0.05f);
    EXPECT_NEAR(cloud.point(0).y, before.y, 0.5f);
    EXPECT_NEAR(cloud.point(0).z, before.z, 1e-4f);
    EXPECT_EQ(cloud.point(0).normalX, before.normalX);
}
