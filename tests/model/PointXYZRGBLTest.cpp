#include "model/PointXYZRGBL.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

TEST(PointXYZRGBLTest, FieldsArePackedInOrder)
{
    EXPECT_EQ(sizeof(PointXYZRGBL), 44u);
    EXPECT_EQ(offsetof(PointXYZRGBL, x), 0u);
    EXPECT_EQ(offsetof(PointXYZRGBL, w), 12u);
    EXPECT_EQ(offsetof(PointXYZRGBL, blue), 16u);
    EXPECT_EQ(offsetof(PointXYZRGBL, alpha), 19u);
    EXPECT_EQ(offsetof(PointXYZRGBL, label), 20u);
    EXPECT_EQ(offsetof(PointXYZRGBL, normalX), 24u);
    EXPECT_EQ(offsetof(PointXYZRGBL, confidence), 36u);
    EXPECT_EQ(offsetof(PointXYZRGBL, scale), 40u);
}

TEST(PointXYZRGBLTest, DefaultIsOpaqueBlackAtZero)
{
    const PointXYZRGBL p;
    EXPECT_EQ(p.x, 0.0f);
    EXPECT_EQ(p.w, 1.0f);
    EXPECT_EQ(p.alpha, 255);
    EXPECT_EQ(p.red, 0);
    EXPECT_EQ(p.label, 0u);
    EXPECT_EQ(p.normalZ, 0.0f);
    EXPECT_EQ(p.scale, 0.0f);
}

TEST(PointXYZRGBLTest, ColourReadsAsArgbWord)
{
    PointXYZRGBL p;
    p.red = 0x11;
    p.green = 0x22;
    p.blue = 0x33;
    std::uint32_t word = 0;
    std::memcpy(&word, &p.blue, 4);
    EXPECT_EQ(word, 0xFF112233u);
}

TEST(PointXYZRGBLTest, LabelAccessorsTouchOnlyTheirBits)
{
    PointXYZRGBL p;
    p.label = 0x7FE01FFFu; // every bit but the code byte and the selection flag
    p.setCode(0xA5);
    EXPECT_EQ(p.code(), 0xA5);
    EXPECT_EQ(p.label, 0x7FE01FFFu | (0xA5u << 13));
    p.setSelected(true);
    EXPECT_TRUE(p.isSelected());
    EXPECT_EQ(p.label, 0xFFE01FFFu | (0xA5u << 13));
    p.setSelected(false);
    EXPECT_EQ(p.label, 0x7FE01FFFu | (0xA5u << 13));
    p.setHistoryStep(7);
    EXPECT_EQ(p.historyStep(), 7);
    EXPECT_EQ(p.code(), 0xA5);
    EXPECT_EQ(PointXYZRGBL::pointCodeNumber(0x3FFu << 21), 0x3FFu);
    EXPECT_EQ(PointXYZRGBL::pointCodeNumber(0x80000000u | (5u << 21) | 0x1FFFFFu), 5u);
}

TEST(PointXYZRGBLTest, BoundingBoxOfVectorIgnoresNaN)
{
    Eigen::Vector3d min, max;
    std::vector<PointXYZRGBL> points;
    EXPECT_EQ(boundingBox(points, min, max), Eigen::Vector3d::Zero());
    EXPECT_EQ(min, Eigen::Vector3d::Zero());
    EXPECT_EQ(max, Eigen::Vector3d::Zero());

    points.resize(3);
    points[0].x = -1.0f;
    points[0].y = 2.0f;
    points[1].x = 3.0f;
    points[1].z = -4.0f;
    points[2].x = std::numeric_limits<float>::quiet_NaN();
    points[2].y = 1.0f;
    const Eigen::Vector3d centre = boundingBox(points, min, max);
    EXPECT_EQ(min, Eigen::Vector3d(-1.0, 0.0, -4.0));
    EXPECT_EQ(max, Eigen::Vector3d(3.0, 2.0, 0.0));
    EXPECT_EQ(centre, Eigen::Vector3d(1.0, 1.0, -2.0));
}
