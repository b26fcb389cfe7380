#include "model/BlankOrthophoto.h"

#include "camera/BlankImageContainer.h"
#include "camera/CompressedRgbaImageContainer.h"
#include "camera/UncompressedImageContainer.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace {

std::vector<int> widthsOfFirstRow(const std::vector<QRect> &rects)
{
    std::vector<int> widths;
    for (const QRect &r : rects) {
        if (r.top() == 0)
            widths.push_back(r.width());
    }
    return widths;
}

TEST(BlankOrthophotoTest, TileRectsSplitEvenly)
{
    const std::vector<QRect> wide = tileRects(QSize(40000, 10000), 16384);
    ASSERT_EQ(wide.size(), 3u);
    EXPECT_EQ(wide[0], QRect(0, 0, 13334, 10000));
    EXPECT_EQ(wide[1], QRect(13334, 0, 13333, 10000));
    EXPECT_EQ(wide[2], QRect(26667, 0, 13333, 10000));

    EXPECT_EQ(widthsOfFirstRow(tileRects(QSize(16385, 1), 16384)), (std::vector<int>{8193, 8192}));
    EXPECT_EQ(tileRects(QSize(16384, 16384), 16384).size(), 1u);
    EXPECT_EQ(tileRects(QSize(20000, 10), 100000).size(), 2u);
    EXPECT_TRUE(tileRects(QSize(0, 10), 100).empty());
    EXPECT_TRUE(tileRects(QSize(10, 10), 0).empty());
}

TEST(BlankOrthophotoTest, TileRectsCoverTheImageExactlyRowMajor)
{
    const QSize size(1003, 517);
    const std::vector<QRect> rects = tileRects(size, 100);
    ASSERT_EQ(rects.size(), 11u * 6u);
    long long area = 0;
    for (std::size_t i = 0; i < rects.size(); ++i) {
        area += static_cast<long long>(rects[i].width()) * rects[i].height();
        EXPECT_LE(rects[i].width(), 100);
        EXPECT_LE(rects[i].height(), 100);
        if (i > 0) {
            EXPECT_TRUE(rects[i].top() > rects[i - 1].top() || rects[i].left() == rects[i - 1].right() + 1);
            EXPECT_FALSE(rects[i].intersects(rects[i - 1]));
        }
    }
    EXPECT_EQ(area, 1003LL * 517LL);
    EXPECT_EQ(rects.back().bottomRight(), QPoint(1002, 516));
}

TEST(BlankOrthophotoTest, HugeOrthophotoIsBuiltWithoutPixels)
{
    OrthophotoWorldInfo info;
    info.scale = {0.02, -0.02};
    const HolmvarenDOF::Ptr dof =
        createBlankOrthophoto<BlankImageContainer>(QSize(60000, 45000), 16384, info, QImage::Format_ARGB32);
    EXPECT_EQ(dof->imageSize(), QSize(60000, 45000));
    EXPECT_EQ(dof->subimages().size(), 4u * 3u);
    EXPECT_FALSE(dof->hasData());
    EXPECT_TRUE(dof->name.isEmpty());
    EXPECT_TRUE(dof->isGenerated());
    for (const HolmvarenDOF::Subimage &tile : dof->subimages()) {
        EXPECT_EQ(tile.dof, dof.get());
        EXPECT_LE(tile.width(), 16384u);
        EXPECT_LE(tile.height(), 16384u);
    }
    EXPECT_EQ(dof->worldInfo().position, info.position);
}

TEST(BlankOrthophotoTest, ExtentAlignsToCellGrid)
{
    const HolmvarenDOF::Ptr dof = createBlankOrthophotoForExtent<UncompressedImageContainer>(
        QPointF(100.2, 200.7), QPointF(110.9, 205.1), QImage::Format_ARGB32, 0.5, 0.5);
    EXPECT_EQ(dof->worldInfo().position, Eigen::Vector2d(100.25, 204.75));
    EXPECT_EQ(dof->worldInfo().scale, Eigen::Vector2d(0.5, -0.5));
    const QPointF far = dof->worldToPixel(QPointF(110.9, 200.7));
    EXPECT_NEAR(far.x(), 21.8, 1e-9);
    EXPECT_NEAR(far.y(), 8.6, 1e-9);
    EXPECT_EQ(dof->imageSize(), QSize(23, 10));
    EXPECT_EQ(dof->subimages().size(), 1u);
}

TEST(BlankOrthophotoTest, CompressedTilesCarryAlpha)
{
    const HolmvarenDOF::Ptr dof = createBlankOrthophoto<CompressedRgbaImageContainer>(
        QSize(30, 20), 16, OrthophotoWorldInfo(), QImage::Format_ARGB32);
    ASSERT_EQ(dof->subimages().size(), 4u);
    EXPECT_EQ(dof->subimages()[3].offset, QPoint(15, 10));
    EXPECT_TRUE(dof->subimages()[0].container->hasAlphaChannel());
    EXPECT_EQ(dof->subimages()[0].container->size(), QSize(15, 10));
}

} // namespace
