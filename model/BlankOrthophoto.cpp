#include "model/BlankOrthophoto.h"

#include "camera/BlankImageContainer.h"
#include "camera/CompressedRgbaImageContainer.h"
#include "camera/UncompressedImageContainer.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <type_traits>

#include <QtGlobal>

namespace {

constexpr std::size_t MaxTileSide = 16384;

// Widths of n parts of total, the first (total mod n) one pixel wider.
std::vector<int> splitEvenly(int total, int parts)
{
    std::vector<int> sizes(std::size_t(parts), total / parts);
    for (int i = 0; i < total % parts; ++i)
        ++sizes[std::size_t(i)];
    return sizes;
}

// A blank image of the size, cleared to transparent black where the format allows.
QImage blankImage(const QSize &size, QImage::Format format)
{
    QImage image(size, format);
    if (image.isNull())
        throw std::bad_alloc();
    image.fill(Qt::transparent);
    return image;
}

} // namespace

std::vector<QRect> tileRects(QSize size, std::size_t maxTileSize)
{
    std::vector<QRect> rects;
    if (size.width() <= 0 || size.height() <= 0 || maxTileSize == 0)
        return rects;
    const int tile = int(std::min(maxTileSize, MaxTileSide));
    const int columns = size.width() / tile + (size.width() % tile != 0 ? 1 : 0);
    const int rows = size.height() / tile + (size.height() % tile != 0 ? 1 : 0);
    const std::vector<int> widths = splitEvenly(size.width(), columns);
    const std::vector<int> heights = splitEvenly(size.height(), rows);
    rects.reserve(std::size_t(columns) * std::size_t(rows));
    int top = 0;
    for (int h : heights) {
        int left = 0;
        for (int w : widths) {
            rects.emplace_back(QPoint(left, top), QSize(w, h));
            left += w;
        }
        top += h;
    }
    return rects;
}

std::vector<QRect> splitIntoBlocks(int width, int height, std::size_t limit)
{
    return tileRects(QSize(width, height), limit);
}

template <typename Container>
void makeBlankSubimages(const QRect *first, const QRect *last, std::vector<HolmvarenDOF::Subimage> &out,
                        QImage::Format format)
{
    for (const QRect *rect = first; rect != last; ++rect) {
        HolmvarenDOF::Subimage tile;
        if constexpr (std::is_same_v<Container, BlankImageContainer>)
            tile.container = std::make_unique<BlankImageContainer>(rect->size(), format);
        else
            tile.container = std::make_unique<Container>(blankImage(rect->size(), format));
        tile.offset = rect->topLeft();
        out.push_back(std::move(tile));
    }
}

template <typename Container>
HolmvarenDOF::Ptr createBlankOrthophoto(QSize size, std::size_t maxTileSize, const OrthophotoWorldInfo &worldInfo,
                                        QImage::Format format)
{
    const std::vector<QRect> rects = tileRects(size, maxTileSize);
    std::vector<HolmvarenDOF::Subimage> tiles;
    tiles.reserve(rects.size());
    makeBlankSubimages<Container>(rects.data(), rects.data() + rects.size(), tiles, format);
    return std::make_shared<HolmvarenDOF>(std::move(tiles), worldInfo, QString());
}

template <typename Container>
HolmvarenDOF::Ptr createBlankOrthophotoForExtent(const QPointF &minCorner, const QPointF &maxCorner,
                                                 QImage::Format format, double cellSizeX, double cellSizeY)
{
    OrthophotoWorldInfo info;
    info.scale = {cellSizeX, -cellSizeY};
    info.skew = {0.0, 0.0};
    // std::round rounds halves away from zero.
    info.position = {cellSizeX * std::round(minCorner.x() / cellSizeX) + cellSizeX / 2.0,
                     cellSizeY * std::round(maxCorner.y() / cellSizeY) - cellSizeY / 2.0};
    const QPointF far = info.worldToPixel(QPointF(maxCorner.x(), minCorner.y()));
    const QSize size(qRound(far.x()) + 1, qRound(far.y()) + 1);
    return createBlankOrthophoto<Container>(size, MaxTileSide, info, format);
}

template void makeBlankSubimages<CompressedRgbaImageContainer>(const QRect *, const QRect *,
                                                               std::vector<HolmvarenDOF::Subimage> &, QImage::Format);
template void makeBlankSubimages<UncompressedImageContainer>(const QRect *, const QRect *,
                                                             std::vector<HolmvarenDOF::Subimage> &, QImage::Format);
template void makeBlankSubimages<BlankImageContainer>(const QRect *, const QRect *,
                                                      std::vector<HolmvarenDOF::Subimage> &, QImage::Format);
template HolmvarenDOF::Ptr createBlankOrthophoto<CompressedRgbaImageContainer>(QSize, std::size_t,
                                                                               const OrthophotoWorldInfo &,
                                                                               QImage::Format);
template HolmvarenDOF::Ptr createBlankOrthophoto<UncompressedImageContainer>(QSize, std::size_t,
                                                                             const OrthophotoWorldInfo &,
                                                                             QImage::Format);
template HolmvarenDOF::Ptr createBlankOrthophoto<BlankImageContainer>(QSize, std::size_t, const OrthophotoWorldInfo &,
                                                                      QImage::Format);
template HolmvarenDOF::Ptr createBlankOrthophotoForExtent<CompressedRgbaImageContainer>(const QPointF &,
                                                                                        const QPointF &,
                                                                                        QImage::Format, double,
                                                                                        double);
template HolmvarenDOF::Ptr createBlankOrthophotoForExtent<UncompressedImageContainer>(const QPointF &,
                                                                                      const QPointF &,
                                                                                      QImage::Format, double,
                                                                                      double);
