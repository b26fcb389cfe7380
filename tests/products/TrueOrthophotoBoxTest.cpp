#include "products/orthophoto/MeshTrueOrthophotoCalculation.h"
#include "products/orthophoto/TrueOrthophotoCleanUp.h"

#include "camera/ImageUtils.h"
#include "model/HolmvarenMesh.h"

#include <QVector4D>

#include <opencv2/core.hpp>

#include <cmath>

#include <gtest/gtest.h>

namespace {

TEST(TrueOrthophotoBoxTest, DefaultBoxSpansTheCellsAndItsOriginIsHalfACellInside)
{
    HolmvarenMesh mesh;
    MeshTrueOrthophotoCalculation calculation(&mesh);
    calculation.cellSize = 0.5;
    // x from 10 to 14 (8 cells), y from 20 to 23 (6 cells); 10.1 and 22.9 round onto the grid.
    const OrthoBox box = calculation.effectiveBox({10.1, 20.0, 3.0}, {14.0, 22.9, 7.0});
    EXPECT_EQ(box.outputSize(0.5), QSize(9, 7));
    const OrthophotoWorldInfo info = box.worldInfo(0.5);
    EXPECT_DOUBLE_EQ(info.position.x(), 10.25);
    EXPECT_DOUBLE_EQ(info.position.y(), 22.75);
    EXPECT_DOUBLE_EQ(info.scale.x(), 0.5);
    EXPECT_DOUBLE_EQ(info.scale.y(), -0.5);
    EXPECT_EQ(info.skew, Eigen::Vector2d(0.0, 0.0));
    // One cell above the highest and below the lowest point.
    EXPECT_DOUBLE_EQ(box.matrix(2, 3), 7.5);
    EXPECT_DOUBLE_EQ(box.depth(), 5.0);

    calculation.setMaxTileSize(100000);
    EXPECT_EQ(calculation.maxTileSize(), 16384u);
    calculation.setMaxTileSize(4096);
    EXPECT_EQ(calculation.maxTileSize(), 4096u);

    // A set box is used as it is.
    calculation.setBox({1.0, 2.0, 3.0}, {4.0, 0.0, 0.0}, {0.0, 2.0, 0.0}, {0.0, 0.0, -3.0});
    const OrthoBox set = calculation.effectiveBox({0.0, 0.0, 0.0}, {1.0, 1.0, 1.0});
    EXPECT_EQ(set.outputSize(1.0), QSize(9, 5));
    EXPECT_EQ(set.topLeft(), Eigen::Vector3d(-3.0, 4.0, 3.0));
}

TEST(TrueOrthophotoBoxTest, TileProjectionPutsPixelCentresOnTheirClipPositions)
{
    HolmvarenMesh mesh;
    mesh.translateOrigin(100.0, 200.0, 10.0);
    mesh.addPoint(PointXYZRGBL(), false);
    MeshTrueOrthophotoCalculation calculation(&mesh);
    calculation.cellSize = 0.25;
    calculation.setBox({102.0, 203.0, 12.0}, {2.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, -4.0});
    const OrthophotoWorldInfo info = calculation.box()->worldInfo(0.25);

    struct Case
    {
        QRect pixels;
        int column, row; // in the orthophoto
        double depth;    // below the top face
    };
    for (const Case &c : {Case{{0, 0, 17, 9}, 0, 0, 0.0}, Case{{0, 0, 17, 9}, 16, 8, 4.0},
                          Case{{8, 4, 5, 3}, 10, 5, 1.0}, Case{{8, 4, 5, 3}, 8, 6, 3.0}}) {
        double x = 0.0, y = 0.0;
        info.pixelToWorld(c.column + 0.5, c.row + 0.5, x, y);
        const QVector4D local(float(x - 100.0), float(y - 200.0), float(12.0 - c.depth - 10.0), 1.0f);
        const QVector4D clip = calculation.tileProjection(info, c.pixels) * local;
        const double expectedX = -1.0 + (2.0 * (c.column - c.pixels.x()) + 1.0) / c.pixels.width();
        const double expectedY = 1.0 - (2.0 * (c.row - c.pixels.y()) + 1.0) / c.pixels.height();
        EXPECT_NEAR(clip.x() / clip.w(), expectedX, 1e-5) << c.column << ", " << c.row;
        EXPECT_NEAR(clip.y() / clip.w(), expectedY, 1e-5) << c.column << ", " << c.row;
        // Window depth 0 on the top face, 1 on the bottom face.
        EXPECT_NEAR((clip.z() / clip.w() + 1.0) / 2.0, c.depth / 4.0, 1e-5);
    }
}

// A raster of 41 x 41 pixels, opened all over, with covered pixels given as
// (dx, dy, red) around the centre (20, 20).
struct FillCase
{
    const char *name;
    std::vector<std::tuple<int, int, int>> neighbours;
    QRgb expected;
};

TEST(TrueOrthophotoCleanUpTest, HolePixelsTakeTheInverseSquareQuadraticMeanOfFourOrMoreNeighbours)
{
    // Neighbours in the order they are read: (0, -2) 10, (-5, 0) 50, (3, 0) 100, (0, 4) 200.
    // R = trunc(trunc(100 / 4 + 2500 / 25 + 10000 / 9) + 40000 / 16) = 3736,
    // W = 1/4 + 1/25 + 1/9 + 1/16; red = round(sqrt(3736 / W)) = 90.
    const std::vector<FillCase> cases = {
        {"four", {{0, -2, 10}, {-5, 0, 50}, {3, 0, 100}, {0, 4, 200}}, qRgba(90, 0, 0, 255)},
        {"three", {{0, -2, 10}, {-5, 0, 50}, {3, 0, 100}}, qRgba(0, 0, 0, 0)},
        {"one beyond the radius", {{0, -2, 10}, {-5, 0, 50}, {3, 0, 100}, {9, 9, 200}}, qRgba(0, 0, 0, 0)},
    };
    for (const FillCase &c : cases) {
        SCOPED_TRACE(c.name);
        QImage image(41, 41, QImage::Format_ARGB32);
        image.fill(0);
        cv::Mat coverage(41, 41, CV_8UC1, cv::Scalar(0));
        for (const auto &[dx, dy, red] : c.neighbours) {
            image.setPixel(20 + dx, 20 + dy, qRgba(red, 0, 0, 255));
            coverage.at<uchar>(20 + dy, 20 + dx) = 255;
        }
        const cv::Mat opened(41, 41, CV_8UC1, cv::Scalar(255));
        cv::Mat holes;
        cv::subtract(opened, coverage, holes);
        const QImage copy = image.copy();
        std::size_t stepped = 0;
        TrueOrthophotoCleanUp::fill(image, copy, coverage, opened, holes, 12, [] {},
                                    [&stepped](std::size_t n) { stepped += n; });
        EXPECT_EQ(image.pixel(20, 20), c.expected);
        EXPECT_EQ(stepped, 41u * 41u);
    }
}

TEST(TrueOrthophotoCleanUpTest, LonePointsVanishAndGapsInsideABlockAreFilled)
{
    // A 40 x 40 block of grey points with one missing pixel, and a lone point.
    QImage rendered(100, 80, QImage::Format_ARGB32);
    rendered.fill(0);
    for (int y = 10; y < 50; ++y)
        for (int x = 10; x < 50; ++x)
            rendered.setPixel(x, y, qRgba(120, 120, 120, 255));
    rendered.setPixel(30, 30, 0);
    rendered.setPixel(80, 70, qRgba(255, 0, 0, 255));
    const QImage cleaned = TrueOrthophotoCleanUp::cleanUp(rendered, 12, [] {}, [](std::size_t) {});
    EXPECT_EQ(cleaned.pixel(30, 30), qRgba(120, 120, 120, 255));
    EXPECT_EQ(cleaned.pixel(20, 20), qRgba(120, 120, 120, 255));
    EXPECT_EQ(qAlpha(cleaned.pixel(80, 70)), 0);
    EXPECT_EQ(cleaned.pixel(5, 5), qRgba(0, 0, 0, 0));
}

} // namespace
