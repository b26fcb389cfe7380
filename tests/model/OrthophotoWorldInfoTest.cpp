#include "model/OrthophotoWorldInfo.h"

#include "crs/CsHandler.h"
#include "tests/common/TestHelpers.h"

#include <cmath>
#include <stdexcept>


#include <gtest/gtest.h>

namespace {

OrthophotoWorldInfo affine(double a, double e, double b, double d, double c, double f)
{
    OrthophotoWorldInfo info;
    info.scale = {a, e};
    info.skew = {b, d};
    info.position = {c, f};
    return info;
}

TEST(OrthophotoWorldInfoTest, DefaultMapsPixelCentresToWholeUnits)
{
    const OrthophotoWorldInfo info;
    EXPECT_EQ(info.pixelToWorld(QPointF(0.5, 0.5)), QPointF(0, 0));
    EXPECT_EQ(info.pixelToWorld(QPointF(10.5, 0.5)), QPointF(10, 0));
    EXPECT_EQ(info.worldToPixel(QPointF(0, -3)), QPointF(0.5, 3.5));
}

TEST(OrthophotoWorldInfoTest, OuterCornerOfNorthUpImage)
{
    const OrthophotoWorldInfo info = affine(0.1, -0.1, 0, 0, 500000.05, 5000000.95);
    const QPointF corner = info.pixelToWorld(QPointF(0, 0));
    EXPECT_NEAR(corner.x(), 500000.0, 1e-9);
    EXPECT_NEAR(corner.y(), 5000001.0, 1e-9);
}

// Rotated, sheared, flipped and scaled grids: pixel -> world -> pixel is the identity.
class WorldInfoRoundTrip : public ::testing::TestWithParam<OrthophotoWorldInfo>
{
};

TEST_P(WorldInfoRoundTrip, PixelToWorldAndBack)
{
    const OrthophotoWorldInfo info = GetParam();
    for (const QPointF pixel : {QPointF(0, 0), QPointF(0.5, 0.5), QPointF(1234.25, 77.75), QPointF(-3, 40000)}) {
        const QPointF world = info.pixelToWorld(pixel);
        const QPointF back = info.worldToPixel(world);
        EXPECT_NEAR(back.x(), pixel.x(), 1e-6);
        EXPECT_NEAR(back.y(), pixel.y(), 1e-6);
        // The 3-D path agrees with the 2-D one on the default plane.
        const Eigen::Vector3d point = info.pixelToWorld3D(pixel);
        EXPECT_NEAR(point.z(), 0.0, 1e-12);
        const Eigen::Vector2d back3 = info.worldToPixel(Eigen::Vector3d(point.x(), point.y(), 17.0));
        EXPECT_NEAR(back3.x(), pixel.x(), 1e-6);
        EXPECT_NEAR(back3.y(), pixel.y(), 1e-6);
    }
}

OrthophotoWorldInfo rotated(double degrees, double size, double c, double f)
{
    const double t = degrees * M_PI / 180.0;
    // Columns run along (cos t, sin t), rows along (sin t, -cos t): north-up when t = 0.
    return affine(size * std::cos(t), -size * std::cos(t), size * std::sin(t), size * std::sin(t), c, f);
}

INSTANTIATE_TEST_SUITE_P(Grids, WorldInfoRoundTrip,
                         ::testing::Values(affine(0.05, -0.05, 0, 0, 1000.025, 2000.975),
                                           affine(2.5, -0.5, 0, 0, 456789.1, 5123456.7),
                                           affine(-0.2, 0.3, 0, 0, 10, 20), rotated(30, 0.1, 500000, 5000000),
                                           rotated(-117, 3.0, -12.5, 88.0), affine(0.1, -0.1, 0.02, -0.03, 7, 9)));

TEST(OrthophotoWorldInfoTest, RotatedGridPlacesPixelsAlongItsAxes)
{
    const OrthophotoWorldInfo info = rotated(90, 2.0, 100, 200);
    // One column to the right moves 2 units along y (cos 90 = 0, sin 90 = 1).
    const QPointF step = info.pixelToWorld(QPointF(1.5, 0.5)) - info.pixelToWorld(QPointF(0.5, 0.5));
    EXPECT_NEAR(step.x(), 0.0, 1e-12);
    EXPECT_NEAR(step.y(), 2.0, 1e-12);
}

TEST(OrthophotoWorldInfoTest, VerticalPlaneProjectsAlongNormal)
{
    OrthophotoWorldInfo info;
    info.planeNormal = {0, 1, 0};
    info.planeOffset = -5;
    info.planeU = {1, 0, 0};
    info.planeV = {0, 0, 1};
    const Eigen::Vector2d pixel = info.worldToPixel(Eigen::Vector3d(2, 9, 7));
    EXPECT_EQ(QPointF(pixel.x(), pixel.y()), info.worldToPixel(QPointF(2, 7)));
    const Eigen::Vector3d back = info.pixelToWorld3D(QPointF(pixel.x(), pixel.y()));
    EXPECT_NEAR(back.x(), 2, 1e-12);
    EXPECT_NEAR(back.y(), 0, 1e-12);
    EXPECT_NEAR(back.z(), 7, 1e-12);
}

TEST(OrthophotoWorldInfoTest, DisplayUnitsRoundTripAndResetPlane)
{
    CsHandler::Axis feet[3] = {
        CsHandler::Axis("Northing", "N", {"ftUS", 1200.0 / 3937.0}, 1.0),
        CsHandler::Axis("Easting", "E", {"ftUS", 1200.0 / 3937.0}, -1.0),
        CsHandler::Axis("Height", "H", {"ftUS", 1200.0 / 3937.0}, 1.0),
    };
    const CsHandler handler(feet, true);
    OrthophotoWorldInfo info = affine(0.05, -0.05, 0, 0, 1000.025, 2000.975);
    info.planeNormal = {0, 1, 0};
    const OrthophotoWorldInfo display = convertWorldInfo(info, handler, true);
    EXPECT_NEAR(display.position.x(), 2000.975 / (1200.0 / 3937.0), 1e-6);
    EXPECT_NEAR(display.scale.x(), 0.05 / (1200.0 / 3937.0), 1e-12);
    EXPECT_EQ(display.planeNormal, Eigen::Vector3d(0, 0, 1));
    const OrthophotoWorldInfo back = convertWorldInfo(display, handler, false);
    EXPECT_NEAR(back.position.x(), 1000.025, 1e-9);
    EXPECT_NEAR(back.position.y(), 2000.975, 1e-9);
    EXPECT_NEAR(back.scale.x(), 0.05, 1e-12);
    EXPECT_NEAR(back.scale.y(), -0.05, 1e-12);
}

TEST(OrthophotoWorldInfoTest, WorldFileNames)
{
    EXPECT_EQ(worldFileSuffix("tif"), "tfw");
    EXPECT_EQ(worldFileSuffix("tiff"), "tfw");
    EXPECT_EQ(worldFileSuffix("jpeg"), "jgw");
    EXPECT_EQ(worldFileSuffix("png"), "pgw");
    EXPECT_EQ(worldFileSuffix(""), "w");
    EXPECT_EQ(worldFilePath("/data/ortho.tif"), "/data/ortho.tfw");
    EXPECT_EQ(worldFilePath("/data/a.b.jpg"), "/data/a.b.jgw");
}

TEST(OrthophotoWorldInfoTest, ReadsWorldFileInItsOrder)
{
    korvenda::test::TempDir dir;
    const QString path = dir.filePath("ortho.tfw");
    // A, D, B, E, C, F; CRLF line ends as other programs write them.
    korvenda::test::writeFile(path, "0.05\r\n0.001\r\n-0.002\r\n-0.05\r\n1000.025\r\n2000.975\r\n");
    OrthophotoWorldInfo info;
    info.planeNormal = {0, 1, 0};
    info.readWorldFile(path);
    EXPECT_EQ(info.scale, Eigen::Vector2d(0.05, -0.05));
    EXPECT_EQ(info.skew, Eigen::Vector2d(-0.002, 0.001));
    EXPECT_EQ(info.position, Eigen::Vector2d(1000.025, 2000.975));
    EXPECT_EQ(info.planeNormal, Eigen::Vector3d(0, 1, 0));
}

TEST(OrthophotoWorldInfoTest, RefusesUnusableWorldFiles)
{
    korvenda::test::TempDir dir;
    const struct
    {
        const char *name;
        QByteArray text;
    } cases[] = {
        {"four numbers", "0.05\n0\n0\n-0.05\n"},
        {"unreadable number", "0.05\n0\n0\n-0.05\nabc\n2000\n"},
        {"zero determinant", "0.05\n0.05\n0.05\n0.05\n1000\n2000\n"},
        {"zero scale", "0\n0\n0\n-0.05\n1000\n2000\n"},
        {"empty", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath("bad.jgw");
        korvenda::test::writeFile(path, c.text);
        OrthophotoWorldInfo info = affine(0.5, -0.5, 0, 0, 1, 2);
        const OrthophotoWorldInfo before = info;
        EXPECT_THROW(info.readWorldFile(path), std::runtime_error);
        EXPECT_EQ(info.scale, before.scale);
        EXPECT_EQ(info.position, before.position);
    }
    OrthophotoWorldInfo info;
    EXPECT_THROW(info.readWorldFile(dir.filePath("missing.pgw")), std::runtime_error);
}

} // namespace
