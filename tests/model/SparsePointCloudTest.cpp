#include "model/SparsePointCloud.h"

#include "camera/Bundle.h"

#include <memory>

#include <QDateTime>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

Bundle::Landmark landmark(double x, double y, double z, std::uint8_t r = 0, std::uint8_t g = 0, std::uint8_t b = 0)
{
    Bundle::Landmark l;
    l.position = Eigen::Vector3d(x, y, z);
    l.color = {{r, g, b}};
    return l;
}

} // namespace

TEST(SparsePointCloud, NoBundleOrNoTiePointGivesNothing)
{
    EXPECT_EQ(makeSparsePointCloud(nullptr), nullptr);
    EXPECT_EQ(makeSparsePointCloud(std::make_shared<Bundle>()), nullptr);
}

TEST(SparsePointCloud, OneTiePointIsTheOrigin)
{
    auto bundle = std::make_shared<Bundle>();
    bundle->landmarks[7] = landmark(500000.125, 6000000.5, 312.25, 10, 20, 30);
    const auto before = QDateTime::currentDateTime();
    const auto cloud = makeSparsePointCloud(bundle);
    const auto after = QDateTime::currentDateTime();

    ASSERT_NE(cloud, nullptr);
    ASSERT_EQ(cloud->size(), 1u);
    EXPECT_EQ(cloud->storedCount(), 1u);
    EXPECT_EQ(cloud->origin(), (Origin{500000.125, 6000000.5, 312.25}));
    const PointXYZRGBL &p = cloud->point(0);
    EXPECT_EQ(p.x, 0.0f);
    EXPECT_EQ(p.y, 0.0f);
    EXPECT_EQ(p.z, 0.0f);
    EXPECT_EQ(p.w, 1.0f);
    EXPECT_EQ(p.red, 10);
    EXPECT_EQ(p.green, 20);
    EXPECT_EQ(p.blue, 30);
    EXPECT_EQ(p.alpha, 255);
    EXPECT_EQ(p.label, 0u);

    const QString format = QStringLiteral("yyyy_MM_dd-hh_mm_ss");
    EXPECT_TRUE(cloud->name == "SparsePointCloud_" + before.toString(format)
                || cloud->name == "SparsePointCloud_" + after.toString(format))
        << cloud->name.toStdString();
}

TEST(SparsePointCloud, LargeCoordinatesKeepTheirOffsets)
{
    auto bundle = std::make_shared<Bundle>();
    bundle->landmarks[5] = landmark(500002.0, 10.0, 1.0);
    bundle->landmarks[2] = landmark(500000.0, 10.0, 1.0);
    const auto cloud = makeSparsePointCloud(bundle);
    ASSERT_EQ(cloud->size(), 2u);
    EXPECT_EQ(cloud->origin().x, 500000.0);
    EXPECT_EQ(cloud->point(0).x, 0.0f);
    EXPECT_EQ(cloud->point(1).x, 2.0f);
    EXPECT_EQ(cloud->history().size(), 1);
}
