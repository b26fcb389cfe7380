#include "products/orthophoto/MeshTrueOrthophotoCalculation.h"
#include "products/orthophoto/PointCloudTrueOrthophotoCalculation.h"

#include "camera/AbstractImageContainer.h"
#include "core/Approximator.h"
#include "core/OpenGlSupport.h"
#include "core/tr_exception.h"
#include "model/HolmvarenMesh.h"
#include "model/HolmvarenPointCloud.h"
#include "tests/products/TrueOrthophotoTestSupport.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QOpenGLContext>

#include <cmath>
#include <cstdlib>
#include <functional>

#include <gtest/gtest.h>

namespace {

using trueortho::composed;
using trueortho::pixelOf;

#define SKIP_WITHOUT_OPENGL()                                                                                          \
    if (!SysUtils::isOpenGlUsable())                                                                                   \
    GTEST_SKIP() << "no OpenGL: run under xvfb-run"

PointXYZRGBL vertex(double x, double y, double z, QRgb colour = qRgb(0, 0, 0))
{
    PointXYZRGBL p;
    p.x = float(x);
    p.y = float(y);
    p.z = float(z);
    p.red = std::uint8_t(qRed(colour));
    p.green = std::uint8_t(qGreen(colour));
    p.blue = std::uint8_t(qBlue(colour));
    return p;
}

// Appends the axis-aligned rectangle [x0, x1] x [y0, y1] at height z as two
// triangles of one vertex colour; returns the index of the first triangle.
std::size_t addQuad(HolmvarenMesh &mesh, double x0, double y0, double x1, double y1, double z, QRgb colour)
{
    const auto first = std::uint32_t(mesh.storedCount());
    mesh.addPoint(vertex(x0, y0, z, colour), false);
    mesh.addPoint(vertex(x1, y0, z, colour), false);
    mesh.addPoint(vertex(x1, y1, z, colour), false);
    mesh.addPoint(vertex(x0, y1, z, colour), false);
    const std::size_t triangle = mesh.triangles().size();
    mesh.triangles().push_back({first, first + 1, first + 2});
    mesh.triangles().push_back({first, first + 2, first + 3});
    return triangle;
}

// Gives the quad's two triangles texture coordinates over the whole page.
void mapQuad(HolmvarenMesh &mesh, std::size_t triangle)
{
    const auto uv = std::uint32_t(mesh.uvPositions().size());
    for (const auto &[u, v] : {std::pair{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}})
        mesh.uvPositions().push_back({u, v});
    mesh.triangleUvIds().resize(mesh.triangles().size());
    mesh.triangleUvId(triangle) = {uv, uv + 1, uv + 2};
    mesh.triangleUvId(triangle + 1) = {uv, uv + 2, uv + 3};
}

void addPage(HolmvarenMesh &mesh, const QImage &image, std::vector<std::uint64_t> triangles)
{
    HolmvarenMesh::Texture page;
    page.image->setImage(image);
    page.triangles = std::move(triangles);
    mesh.textures().push_back(std::move(page));
}

// Tiles are stored compressed: colours come back within a few steps, alpha exactly.
#define EXPECT_COLOUR(actual, expected)                                                                                \
    do {                                                                                                               \
        const QRgb a_ = (actual), e_ = (expected);                                                                     \
        EXPECT_NEAR(qRed(a_), qRed(e_), 4);                                                                            \
        EXPECT_NEAR(qGreen(a_), qGreen(e_), 4);                                                                        \
        EXPECT_NEAR(qBlue(a_), qBlue(e_), 4);                                                                          \
        EXPECT_EQ(qAlpha(a_), qAlpha(e_));                                                                             \
    } while (false)

std::shared_ptr<HolmvarenDOF> render(TrueOrthophotoCalculation &calculation, Approximator::Proxy *proxy = nullptr)
{
    EXPECT_TRUE(calculation.createSurface());
    return calculation.run(proxy);
}

TEST(MeshTrueOrthophotoTest, VertexColoursCoverTheMeshAndLeaveTheRestTransparent)
{
    SKIP_WITHOUT_OPENGL();
    HolmvarenMesh mesh;
    mesh.translateOrigin(500000.0, 4000000.0, 100.0);
    addQuad(mesh, 0.0, 0.0, 4.0, 2.0, 0.0, qRgb(10, 200, 30));
    // A triangle over the right half only.
    const auto first = std::uint32_t(mesh.storedCount());
    mesh.addPoint(vertex(4.0, 2.0, 0.0, qRgb(250, 5, 90)), false);
    mesh.addPoint(vertex(8.0, 2.0, 0.0, qRgb(250, 5, 90)), false);
    mesh.addPoint(vertex(8.0, 6.0, 0.0, qRgb(250, 5, 90)), false);
    mesh.triangles().push_back({first, first + 1, first + 2});
    mesh.resetHistory();

    MeshTrueOrthophotoCalculation calculation(&mesh);
    calculation.cellSize = 0.1;
    const auto dof = render(calculation);
    ASSERT_TRUE(dof);
    EXPECT_EQ(dof->imageSize(), QSize(81, 61));
    const QImage image = composed(*dof);
    const double ox = 500000.0, oy = 4000000.0;
    EXPECT_COLOUR(image.pixel(pixelOf(*dof, ox + 1.05, oy + 1.05)), qRgba(10, 200, 30, 255));
    EXPECT_COLOUR(image.pixel(pixelOf(*dof, ox + 7.55, oy + 3.05)), qRgba(250, 5, 90, 255));
    EXPECT_COLOUR(image.pixel(pixelOf(*dof, ox + 1.05, oy + 5.05)), qRgba(0, 0, 0, 0));
    EXPECT_COLOUR(image.pixel(pixelOf(*dof, ox + 5.05, oy + 5.05)), qRgba(0, 0, 0, 0));
    EXPECT_EQ(QOpenGLContext::currentContext(), nullptr);
}

TEST(MeshTrueOrthophotoTest, TexturesMixWithVertexColoursByAlphaAndUnlistedTrianglesAreAbsent)
{
    SKIP_WITHOUT_OPENGL();
    HolmvarenMesh mesh;
    const QRgb vertexColour = qRgb(100, 100, 100);
    struct Page
    {
        int alpha;
        int expected;
    };
    const std::vector<Page> pages = {{255, 200}, {0, 100}, {128, 158}};
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const std::size_t t = addQuad(mesh, 2.0 * i, 0.0, 2.0 * i + 2.0, 2.0, 0.0, vertexColour);
        mapQuad(mesh, t);
        QImage image(8, 8, QImage::Format_ARGB32);
        image.fill(qRgba(200, 200, 200, pages[i].alpha));
        addPage(mesh, image, {t, t + 1});
    }
    // In no page: not drawn.
    const std::size_t loose = addQuad(mesh, 6.0, 0.0, 8.0, 2.0, 0.0, qRgb(255, 0, 0));
    mapQuad(mesh, loose);
    mesh.resetHistory();

    MeshTrueOrthophotoCalculation calculation(&mesh);
    calculation.cellSize = 0.1;
    Approximator::RunControl control;
    Approximator::Keys keys(control);
    Approximator::Proxy proxy(&keys);
    const auto dof = render(calculation, &proxy);
    ASSERT_TRUE(dof);
    const QImage image = composed(*dof);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const QRgb p = image.pixel(pixelOf(*dof, 2.0 * i + 1.05, 1.05));
        EXPECT_NEAR(qRed(p), pages[i].expected, 2) << i;
        EXPECT_NEAR(qBlue(p), pages[i].expected, 2) << i;
        EXPECT_EQ(qAlpha(p), 255) << i;
    }
    EXPECT_COLOUR(image.pixel(pixelOf(*dof, 7.05, 1.05)), qRgba(0, 0, 0, 0));
}

// A quad of 1 x 1 m whose texture holds 8 x 8 squares, square (i, j) (column
// i from the left, row j from the bottom in the world) coloured by i and j.
TEST(MeshTrueOrthophotoTest, TexturedQuadPutsEverySquareCornerAtItsWorldPosition)
{
    SKIP_WITHOUT_OPENGL();
    const int squares = 8, side = 32;
    QImage texture(squares * side, squares * side, QImage::Format_ARGB32);
    for (int y = 0; y < texture.height(); ++y)
        for (int x = 0; x < texture.width(); ++x) {
            const int i = x / side, j = squares - 1 - y / side;
            texture.setPixel(x, y, qRgb(20 + 25 * i, 20 + 25 * j, (i + j) % 2 == 0 ? 0 : 255));
        }
    HolmvarenMesh mesh;
    mesh.translateOrigin(300.0, 700.0, 0.0);
    const std::size_t t = addQuad(mesh, 0.0, 0.0, 1.0, 1.0, 0.0, qRgb(0, 0, 0));
    mapQuad(mesh, t);
    addPage(mesh, texture, {t, t + 1});
    mesh.resetHistory();

    MeshTrueOrthophotoCalculation calculation(&mesh);
    calculation.cellSize = 0.01;
    const auto dof = render(calculation);
    ASSERT_TRUE(dof);
    const QImage image = composed(*dof);
    for (int i = 0; i < squares; ++i) {
        for (int j = 0; j < squares; ++j) {
            // The centre of square (i, j) has its colour.
            const double x = 300.0 + (i + 0.5) / squares, y = 700.0 + (j + 0.5) / squares;
            const QRgb centre = image.pixel(pixelOf(*dof, x, y));
            EXPECT_NEAR(qRed(centre), 20 + 25 * i, 4) << i << ", " << j;
            EXPECT_NEAR(qGreen(centre), 20 + 25 * j, 4) << i << ", " << j;
            if (i == 0)
                continue;
            // Along the square's middle row, the colour changes within one
            // pixel of the world position of the square's left edge.
            const QPoint edge = pixelOf(*dof, 300.0 + double(i) / squares, y);
            int change = -1;
            for (int c = edge.x() - 3; c <= edge.x() + 3; ++c)
                if (std::abs(qRed(image.pixel(c, edge.y())) - (20 + 25 * i)) <= 12 && change < 0)
                    change = c;
            EXPECT_LE(std::abs(change - edge.x()), 1) << i << ", " << j;
        }
    }
}

TEST(MeshTrueOrthophotoTest, RoofOrGroundAndWindowsEqualWholeTiles)
{
    SKIP_WITHOUT_OPENGL();
    HolmvarenMesh mesh;
    addQuad(mesh, 0.0, 0.0, 10.0, 10.0, 0.0, qRgb(40, 160, 40));
    addQuad(mesh, 3.0, 3.0, 7.0, 7.0, 4.0, qRgb(180, 60, 60));
    // A few slanted triangles of mixed colours, for the window comparison.
    for (int k = 0; k < 6; ++k) {
        const auto first = std::uint32_t(mesh.storedCount());
        mesh.addPoint(vertex(0.3 + k * 1.1, 0.2, 1.0 + 0.3 * k, qRgb(30 * k, 250 - 20 * k, 90)), false);
        mesh.addPoint(vertex(2.9 + k * 1.2, 1.7 + 0.9 * k, 0.5, qRgb(200, 10 * k, 40 * k)), false);
        mesh.addPoint(vertex(0.7 + k, 9.6 - 0.4 * k, 2.0, qRgb(5, 100, 255 - 30 * k)), false);
        mesh.triangles().push_back({first, first + 1, first + 2});
    }
    mesh.resetHistory();

    struct Case
    {
        const char *name;
        bool ground;
        QRgb centre;
    };
    for (const Case &c : {Case{"roof", false, qRgba(180, 60, 60, 255)}, Case{"ground", true, qRgba(40, 160, 40, 255)}}) {
        SCOPED_TRACE(c.name);
        MeshTrueOrthophotoCalculation whole(&mesh);
        whole.cellSize = 0.05;
        whole.groundOrthophoto = c.ground;
        whole.setMaxTileSize(150);
        const auto wholeDof = render(whole);
        ASSERT_TRUE(wholeDof);
        EXPECT_EQ(wholeDof->subimages().size(), 4u);
        const QImage image = composed(*wholeDof);
        EXPECT_COLOUR(image.pixel(pixelOf(*wholeDof, 5.02, 5.02)), c.centre);

        MeshTrueOrthophotoCalculation windowed(&mesh);
        windowed.cellSize = 0.05;
        windowed.groundOrthophoto = c.ground;
        windowed.setMaxTileSize(150);
        windowed.setWindowSide(37);
        const auto windowedDof = render(windowed);
        ASSERT_TRUE(windowedDof);
        EXPECT_TRUE(composed(*windowedDof) == image);
    }
}

// A source narrower than half a cell in x or y gets a default box with a
// side of length 0: its one column (or row) is still drawn and still
// georeferenced by the pixel's centre.
TEST(MeshTrueOrthophotoTest, ASideOfLengthZeroStillDrawsItsColumnOrRow)
{
    SKIP_WITHOUT_OPENGL();
    struct Case
    {
        const char *name;
        double x0, y0, x1, y1;
        QSize size;
        QPoint inside;
        Eigen::Vector2d origin;
    };
    for (const Case &c : {Case{"narrow in x", 9.5, 0.0, 10.45, 5.0, QSize(1, 6), QPoint(0, 2), {10.5, 4.5}},
                          Case{"narrow in y", 0.0, 9.5, 5.0, 10.45, QSize(6, 1), QPoint(2, 0), {0.5, 9.5}}}) {
        SCOPED_TRACE(c.name);
        HolmvarenMesh mesh;
        addQuad(mesh, c.x0, c.y0, c.x1, c.y1, 0.0, qRgb(200, 200, 200));
        mesh.resetHistory();
        MeshTrueOrthophotoCalculation calculation(&mesh);
        const auto dof = render(calculation);
        ASSERT_TRUE(dof);
        EXPECT_EQ(dof->imageSize(), c.size);
        EXPECT_DOUBLE_EQ(dof->worldInfo().position.x(), c.origin.x());
        EXPECT_DOUBLE_EQ(dof->worldInfo().position.y(), c.origin.y());
        EXPECT_GT(qAlpha(composed(*dof).pixel(c.inside)), 0);
    }
}

TEST(MeshTrueOrthophotoTest, NoVerticesGiveNoOrthophotoAndNoGlObject)
{
    HolmvarenMesh mesh;
    MeshTrueOrthophotoCalculation calculation(&mesh);
    EXPECT_EQ(calculation.run(nullptr), nullptr);
    EXPECT_FALSE(calculation.box());
    EXPECT_EQ(QOpenGLContext::currentContext(), nullptr);
}

TEST(MeshTrueOrthophotoTest, AStopBetweenTilesEndsTheRunAndKeepsTheSurface)
{
    SKIP_WITHOUT_OPENGL();
    HolmvarenMesh mesh;
    addQuad(mesh, 0.0, 0.0, 10.0, 10.0, 0.0, qRgb(40, 160, 40));
    mesh.resetHistory();
    MeshTrueOrthophotoCalculation calculation(&mesh);
    calculation.cellSize = 0.1;
    calculation.setMaxTileSize(40);
    ASSERT_TRUE(calculation.createSurface());
    {
        Approximator::RunControl control;
        Approximator::Keys keys(control);
        Approximator::Proxy proxy(&keys);
        control.stop();
        try {
            calculation.run(&proxy);
            ADD_FAILURE() << "ran to the end";
        } catch (const std::runtime_error &e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), QCoreApplication::translate("ApproximatorHalter", "stopped"));
        }
    }
    EXPECT_EQ(QOpenGLContext::currentContext(), nullptr);
    ASSERT_TRUE(calculation.box());
    // The surface survived: the next run works.
    const auto dof = calculation.run(nullptr);
    ASSERT_TRUE(dof);
    EXPECT_EQ(dof->imageSize(), QSize(101, 101));
}

// Run alone with an empty DISPLAY (its own ctest): the offscreen platform
// gives a surface but no context.
TEST(MeshTrueOrthophotoTest, WithoutADisplayTheRunFailsWithTheCalculationError)
{
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        GTEST_SKIP() << "a display is present";
    HolmvarenMesh mesh;
    addQuad(mesh, 0.0, 0.0, 1.0, 1.0, 0.0, qRgb(1, 2, 3));
    mesh.resetHistory();
    MeshTrueOrthophotoCalculation calculation(&mesh);
    if (!calculation.createSurface())
        GTEST_SKIP() << "no surface on this platform";
    try {
        calculation.run(nullptr);
        ADD_FAILURE() << "rendered without a display";
    } catch (const tr_exception &e) {
        EXPECT_STREQ(e.context(), "TrueOrthophotoCalculation");
        EXPECT_STREQ(e.key(), "error_calculating");
    }
    EXPECT_EQ(QOpenGLContext::currentContext(), nullptr);
}

// A 60 x 60 cell block of grey points at height 0 (one point per 0.1 m cell).
HolmvarenPointCloud::Ptr pointBlock()
{
    auto cloud = std::make_shared<HolmvarenPointCloud>();
    cloud->addPointClass(0, {true, QStringLiteral("Unclassified")});
    cloud->addPointClass(2, {true, QStringLiteral("Ground")});
    cloud->addPointClass(7, {false, QStringLiteral("Noise")});
    cloud->translateOrigin(1000.0, 2000.0, 50.0);
    for (int j = 0; j < 60; ++j)
        for (int i = 0; i < 60; ++i)
            cloud->addPoint(vertex(0.05 + 0.1 * i, 0.05 + 0.1 * j, 0.0, qRgb(128, 128, 128)), false);
    return cloud;
}

PointXYZRGBL classed(PointXYZRGBL p, std::uint8_t code)
{
    p.setCode(code);
    return p;
}

TEST(PointCloudTrueOrthophotoTest, HighestPointWinsTheEarlierOnEqualHeightAndHiddenClassesAreNotDrawn)
{
    SKIP_WITHOUT_OPENGL();
    const HolmvarenPointCloud::Ptr cloud = pointBlock();
    // Grey levels only: the stored tiles subsample the colour of single pixels.
    // Cell (20, 20): light above, dark below the block.
    cloud->addPoint(vertex(2.04, 2.03, 1.0, qRgb(250, 250, 250)), false);
    cloud->addPoint(vertex(2.06, 2.07, -1.0, qRgb(10, 10, 10)), false);
    // Cell (30, 30): two at the same height above and two below: the first stays.
    cloud->addPoint(vertex(3.02, 3.02, 2.0, qRgb(200, 200, 200)), false);
    cloud->addPoint(vertex(3.08, 3.08, 2.0, qRgb(60, 60, 60)), false);
    cloud->addPoint(vertex(3.05, 3.05, -2.0, qRgb(30, 30, 30)), false);
    cloud->addPoint(vertex(3.04, 3.06, -2.0, qRgb(220, 220, 220)), false);
    // Cell (40, 40): a noise point above (hidden) and a ground point above the block.
    cloud->addPoint(classed(vertex(4.05, 4.05, 3.0, qRgb(0, 0, 0)), 7), false);
    cloud->addPoint(classed(vertex(4.05, 4.05, 1.0, qRgb(180, 180, 180)), 2), false);
    // A lone point far from the block.
    cloud->addPoint(vertex(9.05, 9.05, 0.0, qRgb(255, 255, 255)), false);
    cloud->resetHistory();

    struct Case
    {
        const char *name;
        bool ground;
        QRgb cell20, cell30, cell40;
    };
    for (const Case &c : {Case{"highest", false, qRgb(250, 250, 250), qRgb(200, 200, 200), qRgb(180, 180, 180)},
                          Case{"lowest", true, qRgb(10, 10, 10), qRgb(30, 30, 30), qRgb(128, 128, 128)}}) {
        SCOPED_TRACE(c.name);
        PointCloudTrueOrthophotoCalculation calculation(cloud.get());
        calculation.cellSize = 0.1;
        calculation.groundOrthophoto = c.ground;
        const auto dof = render(calculation);
        ASSERT_TRUE(dof);
        const QImage image = composed(*dof);
        const double ox = 1000.0, oy = 2000.0;
        EXPECT_COLOUR(image.pixel(pixelOf(*dof, ox + 2.05, oy + 2.05)), c.cell20 | 0xFF000000u);
        EXPECT_COLOUR(image.pixel(pixelOf(*dof, ox + 3.05, oy + 3.05)), c.cell30 | 0xFF000000u);
        EXPECT_COLOUR(image.pixel(pixelOf(*dof, ox + 4.05, oy + 4.05)), c.cell40 | 0xFF000000u);
        EXPECT_COLOUR(image.pixel(pixelOf(*dof, ox + 1.05, oy + 1.05)), qRgba(128, 128, 128, 255));
        EXPECT_EQ(qAlpha(image.pixel(pixelOf(*dof, ox + 9.05, oy + 9.05))), 0);
        EXPECT_EQ(qAlpha(image.pixel(pixelOf(*dof, ox + 8.05, oy + 2.05))), 0);

        PointCloudTrueOrthophotoCalculation windowed(cloud.get());
        windowed.cellSize = 0.1;
        windowed.groundOrthophoto = c.ground;
        windowed.setWindowSide(23);
        const auto windowedDof = render(windowed);
        ASSERT_TRUE(windowedDof);
        EXPECT_TRUE(composed(*windowedDof) == image);
    }
}

TEST(PointCloudTrueOrthophotoTest, HiddenClassesLeaveTheOrthophotoTransparent)
{
    SKIP_WITHOUT_OPENGL();
    const HolmvarenPointCloud::Ptr cloud = pointBlock();
    cloud->setPointClass(0, {false, QStringLiteral("Unclassified")});
    cloud->resetHistory();
    PointCloudTrueOrthophotoCalculation calculation(cloud.get());
    calculation.cellSize = 0.1;
    const auto dof = render(calculation);
    ASSERT_TRUE(dof);
    const QImage image = composed(*dof);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ASSERT_EQ(qAlpha(image.pixel(x, y)), 0) << x << ", " << y;

    HolmvarenPointCloud empty;
    PointCloudTrueOrthophotoCalculation none(&empty);
    EXPECT_EQ(none.run(nullptr), nullptr);
}

} // namespace
