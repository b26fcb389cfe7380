#include "model/DofManipulation.h"

#include "camera/UncompressedImageContainer.h"
#include "camera/ImageUtils.h"

#include <QDateTime>

#include <opencv2/core.hpp>

#include <cmath>
#include <cstdlib>

#include <gtest/gtest.h>

namespace {

using Subimage = HolmvarenDOF::Subimage;

OrthophotoWorldInfo northUp(double size, double c, double f)
{
    OrthophotoWorldInfo info;
    info.scale = {size, -size};
    info.position = {c, f};
    return info;
}

// A smooth colour ramp, so that compression changes the pixels very little.
QImage ramp(int width, int height, int x0, int y0)
{
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgba((x + x0) % 256, (y + y0) % 256, ((x + x0 + y + y0) / 4) % 256, 255));
    return image;
}

// An orthophoto of uncompressed tiles in the fixed 16384 grid with tile side tile.
std::shared_ptr<HolmvarenDOF> rampOrthophoto(QSize size, int tile, const OrthophotoWorldInfo &info)
{
    std::vector<Subimage> tiles;
    for (const QRect &r : DofManipulation::tileGrid(size, tile))
        tiles.emplace_back(UncompressedImageContainer(ramp(r.width(), r.height(), r.x(), r.y())), r.topLeft(), nullptr,
                           nullptr);
    return std::make_shared<HolmvarenDOF>(std::move(tiles), info, QStringLiteral("site_ortho"));
}

QImage composed(const HolmvarenDOF &dof)
{
    QImage canvas(dof.imageSize(), QImage::Format_ARGB32);
    canvas.fill(0);
    for (const Subimage &tile : dof.subimages()) {
        const QImage image = tile.container->image().convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                canvas.setPixel(tile.offset.x() + x, tile.offset.y() + y, image.pixel(x, y));
    }
    return canvas;
}

int maxDifference(const QImage &a, const QImage &b)
{
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                    std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
            worst = std::max(worst, d);
        }
    return worst;
}

TEST(DofManipulationTest, TileGridFixedSides)
{
    const auto rects = DofManipulation::tileGrid(QSize(40000, 20000));
    ASSERT_EQ(rects.size(), 6u);
    EXPECT_EQ(rects[2], QRect(32768, 0, 7232, 16384));
    EXPECT_EQ(rects[5], QRect(32768, 16384, 7232, 3616));
    EXPECT_EQ(DofManipulation::tileGrid(QSize(16384, 16384)).size(), 1u);
    EXPECT_TRUE(DofManipulation::tileGrid(QSize(0, 5)).empty());
    // The raster writers' split of a 70000-pixel-wide orthophoto at 32000.
    const auto pieces = DofManipulation::evenTileGrid(QSize(70000, 30000), 32000);
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0], QRect(0, 0, 23334, 30000));
    EXPECT_EQ(pieces[1], QRect(23334, 0, 23333, 30000));
    EXPECT_EQ(pieces[2], QRect(46667, 0, 23333, 30000));
}

TEST(DofManipulationTest, ExtractTilesSplitsEvenlyAndCoversTheExtent)
{
    const auto dof = rampOrthophoto(QSize(1003, 1000), 16384, northUp(0.5, 1000.25, 2999.75));
    const auto pieces = DofManipulation::extractTiles(*dof, 300);
    ASSERT_EQ(pieces.size(), 16u);
    const int widths[] = {251, 251, 251, 250};
    double left = 1000.0;
    for (int c = 0; c < 4; ++c) {
        const HolmvarenDOF &piece = *pieces[std::size_t(c)];
        EXPECT_EQ(piece.imageSize(), QSize(widths[c], 250));
        EXPECT_DOUBLE_EQ(piece.worldRect().left(), left);
        EXPECT_DOUBLE_EQ(piece.worldRect().top(), 3000.0);
        left += widths[c] * 0.5;
    }
    EXPECT_DOUBLE_EQ(pieces[15]->worldRect().right(), 1000.0 + 1003 * 0.5);
    EXPECT_DOUBLE_EQ(pieces[15]->worldRect().bottom(), 3000.0 - 1000 * 0.5);
    EXPECT_TRUE(DofManipulation::extractTiles(HolmvarenDOF(), 300).empty());
    EXPECT_THROW(DofManipulation::extractTiles(*dof, 0), std::invalid_argument);
}

TEST(DofManipulationTest, ExtractOnTheSourceGridReturnsItsPixels)
{
    // Two source tiles; the output spans the seam and reaches past the right edge.
    const auto dof = rampOrthophoto(QSize(120, 80), 64, northUp(0.25, 500.125, 800.875));
    const QImage source = composed(*dof);
    const auto out = DofManipulation::extract(*dof, QPointF(500.0 + 40 * 0.25, 801.0 - 10 * 0.25), QSize(100, 50), 0.25);
    ASSERT_EQ(out->imageSize(), QSize(100, 50));
    EXPECT_DOUBLE_EQ(out->worldInfo().position.x(), 500.125 + 40 * 0.25);
    const QImage result = composed(*out);
    // Tiles are stored as JPEG: compare away from the 8 x 8 block holding the sharp edge.
    EXPECT_LE(maxDifference(result.copy(0, 0, 72, 50), source.copy(40, 10, 72, 50)), 6);
    // The last source column is kept, then zero (transparent) outside the source.
    EXPECT_EQ(qAlpha(result.pixel(79, 20)), 255);
    EXPECT_EQ(qAlpha(result.pixel(80, 20)), 0);
    EXPECT_EQ(result.pixel(95, 20), 0u);
}

TEST(DofManipulationTest, ExtractCoarseCellCutsAndShrinksFirst)
{
    const auto dof = rampOrthophoto(QSize(300, 300), 16384, northUp(0.1, 0.05, 29.95));
    const auto out = DofManipulation::extract(*dof, QPointF(0.0, 30.0), QSize(100, 100), 0.3);
    ASSERT_EQ(out->imageSize(), QSize(100, 100));
    EXPECT_DOUBLE_EQ(out->worldInfo().scale.x(), 0.3);
    const QImage result = composed(*out);
    // A colour well inside: the ramp averaged over 3 x 3 source pixels.
    const QRgb p = result.pixel(20, 10);
    EXPECT_NEAR(qRed(p), 61, 4);
    EXPECT_NEAR(qGreen(p), 31, 4);
    EXPECT_EQ(qAlpha(p), 255);
}

TEST(DofManipulationTest, ResizeKeepsTheCorner)
{
    std::vector<Subimage> tiles;
    tiles.emplace_back(UncompressedImageContainer(ramp(600, 500, 0, 0)), QPoint(0, 0), nullptr, nullptr);
    tiles.emplace_back(UncompressedImageContainer(ramp(400, 500, 600, 0)), QPoint(600, 0), nullptr, nullptr);
    HolmvarenDOF dof(std::move(tiles), northUp(0.25, 100.125, 199.875), QStringLiteral("d"));
    const auto resized = DofManipulation::dofResize(dof, 1.0);
    EXPECT_EQ(resized->imageSize(), QSize(250, 125));
    EXPECT_DOUBLE_EQ(resized->worldInfo().scale.x(), 1.0);
    EXPECT_DOUBLE_EQ(resized->worldInfo().scale.y(), -1.0);
    EXPECT_DOUBLE_EQ(resized->worldInfo().position.x(), 100.125 + 0.375);
    EXPECT_DOUBLE_EQ(resized->worldInfo().position.y(), 199.875 - 0.375);
    std::vector<std::pair<int, int>> layout;
    for (const Subimage &tile : resized->subimages())
        layout.emplace_back(tile.offset.x(), int(tile.width()));
    std::sort(layout.begin(), layout.end());
    EXPECT_EQ(layout, (std::vector<std::pair<int, int>>{{0, 150}, {150, 100}}));
}

TEST(DofManipulationTest, CutKeepsTheGridAndNamesTheResult)
{
    const auto dof = rampOrthophoto(QSize(200, 100), 16384, northUp(1.0, 0.5, 99.5));
    auto options = std::make_shared<DofManipulation::MergeOptions>();
    options->area = QRectF(100.0, 100.0, 100.0, -100.0); // the right half
    const QString before = QDateTime::currentDateTime().toString(QStringLiteral("yyyy_MM_dd-hh_mm"));
    const auto cut = DofManipulation::dofCut(*dof, options, false, true);
    ASSERT_EQ(cut->subimages().size(), 1u);
    EXPECT_EQ(cut->imageSize(), QSize(100, 100));
    EXPECT_DOUBLE_EQ(cut->worldInfo().position.x(), 100.5);
    EXPECT_DOUBLE_EQ(cut->worldInfo().position.y(), 99.5);
    EXPECT_TRUE(cut->name.startsWith(QStringLiteral("site_ortho_cut_") + before.left(10)));
    EXPECT_LE(maxDifference(composed(*cut), composed(*dof).copy(100, 0, 100, 100)), 6);

    // A canvas reaching past the orthophoto (not clipped), on its grid.
    options->area = QRectF(-50.0, 100.0, 300.0, -120.0);
    const auto base = DofManipulation::dofCut(*dof, options, true, false);
    ASSERT_EQ(base->subimages().size(), 1u);
    EXPECT_EQ(base->imageSize(), QSize(300, 120));
    EXPECT_DOUBLE_EQ(base->worldInfo().position.x(), -49.5);
    EXPECT_EQ(composed(*base).pixel(10, 10), 0u);
    EXPECT_TRUE(base->name.contains(QStringLiteral("_base_")));

    options->area = QRectF(1000.0, 1000.0, 10.0, 10.0);
    EXPECT_TRUE(DofManipulation::dofCut(*dof, options, false, true)->subimages().empty());
}

TEST(ImageUtilsTest, ConversionsBothWays)
{
    cv::Mat bgr(2, 3, CV_8UC3, cv::Scalar(10, 20, 30));
    const QImage rgb = ImageUtils::cvMatToQImage(bgr);
    ASSERT_EQ(rgb.format(), QImage::Format_RGB888);
    EXPECT_EQ(rgb.pixel(0, 0), qRgb(30, 20, 10));
    const cv::Mat back = QImageToCvMat(rgb, true);
    EXPECT_EQ(cv::norm(back, bgr, cv::NORM_INF), 0.0);

    cv::Mat grey(1, 1, CV_8UC1, cv::Scalar(200));
    EXPECT_EQ(ImageUtils::cvMatToQImage(grey).color(200), qRgb(200, 200, 200));
    EXPECT_TRUE(ImageUtils::cvMatToQImage(cv::Mat(2, 2, CV_32FC1)).isNull());
    EXPECT_TRUE(ImageUtils::cvMatToQImage(cv::Mat(0, 0, CV_8UC1)).isNull());

    QImage argb(4, 4, QImage::Format_ARGB32);
    argb.fill(0);
    EXPECT_EQ(QImageToCvMat(argb, false).data, argb.constBits());
    EXPECT_NE(QImageToCvMat(argb, true).data, argb.constBits());
    EXPECT_THROW(QImageToCvMat(QImage(2, 2, QImage::Format_Grayscale8), false), std::runtime_error);
}

} // namespace

TEST(DofManipulationTest, ToImageComposesTilesAndLeavesGapsZero)
{
    struct Case
    {
        QImage::Format tileFormat;
        QImage::Format expected;
    };
    for (const Case &c : {Case{QImage::Format_ARGB32, QImage::Format_ARGB32},
                          Case{QImage::Format_RGB888, QImage::Format_RGB888}}) {
        // Two tiles side by side with a 10 pixel gap between them.
        std::vector<Subimage> tiles;
        QImage left(20, 30, c.tileFormat), right(15, 30, c.tileFormat);
        left.fill(QColor(200, 10, 10));
        right.fill(QColor(10, 200, 10));
        tiles.emplace_back(UncompressedImageContainer(left), QPoint(0, 0), nullptr, nullptr);
        tiles.emplace_back(UncompressedImageContainer(right), QPoint(30, 0), nullptr, nullptr);
        const auto dof = std::make_shared<HolmvarenDOF>(std::move(tiles), northUp(1.0, 0.5, 29.5), QStringLiteral("o"));
        const QImage image = DofManipulation::toImage(dof);
        ASSERT_EQ(image.size(), QSize(45, 30));
        EXPECT_EQ(image.format(), c.expected);
        EXPECT_EQ(image.pixelColor(5, 5), QColor(200, 10, 10));
        EXPECT_EQ(image.pixelColor(40, 29), QColor(10, 200, 10));
        EXPECT_EQ(image.pixel(25, 10), c.expected == QImage::Format_ARGB32 ? 0u : qRgb(0, 0, 0));
    }
    EXPECT_TRUE(DofManipulation::toImage(std::make_shared<HolmvarenDOF>()).isNull());
}
