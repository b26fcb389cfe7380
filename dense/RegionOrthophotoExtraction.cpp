#include "dense/RegionObjectExtractor.h"

#include "camera/AbstractImageContainer.h"
#include "dense/RegionExtractionSupport.h"
#include "model/BlankOrthophoto.h"
#include "model/HolmvarenDOF.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <vector>

#include <QImage>
#include <QRect>

#include <tbb/parallel_for.h>

using region_extraction::RunProgress;

namespace {

constexpr std::size_t BlockLimit = 16384;

struct Side
{
    QPointF from;
    QPointF to;
};

// Column ranges [first, last) of one pixel row whose centres lie inside.
using Spans = std::vector<std::pair<int, int>>;

// The region's sides in source pixel coordinates; an affine map keeps what is inside inside.
std::vector<Side> pixelSides(const QList<QPolygonF> &polygons, const OrthophotoWorldInfo &info)
{
    std::vector<Side> sides;
    for (const QPolygonF &polygon : polygons) {
        for (int i = 0; i < polygon.size(); ++i) {
            const QPointF from = info.worldToPixel(polygon[i]);
            const QPointF to = info.worldToPixel(polygon[(i + 1) % polygon.size()]);
            if (from != to)
                sides.push_back({from, to});
        }
    }
    return sides;
}

// The spans of row y restricted to the columns [left, right): odd-even rule at the pixel centres.
Spans rowSpans(const std::vector<Side> &sides, int y, int left, int right)
{
    const double yc = y + 0.5;
    std::vector<double> crossings;
    for (const Side &s : sides) {
        if ((s.from.y() <= yc) != (s.to.y() <= yc))
            crossings.push_back(s.from.x() + (yc - s.from.y()) * (s.to.x() - s.from.x()) / (s.to.y() - s.from.y()));
    }
    std::sort(crossings.begin(), crossings.end());
    Spans spans;
    for (std::size_t k = 0; k + 1 < crossings.size(); k += 2) {
        const double first = std::ceil(crossings[k] - 0.5);
        const double last = std::ceil(crossings[k + 1] - 0.5);
        const int from = int(std::clamp<double>(first, left, right));
        const int to = int(std::clamp<double>(last, left, right));
        if (from < to)
            spans.emplace_back(from, to);
    }
    return spans;
}

// Spans restricted further to the columns [left, right).
Spans clampSpans(const Spans &spans, int left, int right)
{
    Spans clamped;
    for (const auto &[first, last] : spans) {
        const int from = std::max(first, left);
        const int to = std::min(last, right);
        if (from < to)
            clamped.emplace_back(from, to);
    }
    return clamped;
}

// The pixel window of the region inside the orthophoto's extent.
QRect regionWindow(const std::vector<Side> &sides, const QSize &extent)
{
    double minX = std::numeric_limits<double>::infinity(), minY = minX;
    double maxX = -minX, maxY = -minX;
    for (const Side &s : sides) {
        minX = std::min(minX, s.from.x());
        maxX = std::max(maxX, s.from.x());
        minY = std::min(minY, s.from.y());
        maxY = std::max(maxY, s.from.y());
    }
    minX = std::max(minX, 0.0);
    minY = std::max(minY, 0.0);
    maxX = std::min(maxX, double(extent.width()));
    maxY = std::min(maxY, double(extent.height()));
    if (!(maxX > minX) || !(maxY > minY))
        return QRect();
    const QPoint h = QPointF(minX, minY).toPoint();
    const QPoint f = QPointF(maxX, maxY).toPoint();
    return QRect(h, QSize(f.x() - h.x(), f.y() - h.y()));
}

// Copies the tile's pixels whose centres lie inside into the block; true when
// one was copied. Packed RGB tiles (opaque) are read as they are, sparing a
// converted copy of the decoded tile.
bool copyTile(const HolmvarenDOF::Subimage &tile, const QRect &part, const std::vector<Spans> &spans,
              const QPoint &blockOrigin, QImage &block, RunProgress &steps)
{
    QImage image = tile.container->image();
    if (image.isNull())
        throw std::runtime_error("An orthophoto tile could not be decoded");
    const bool packed = image.format() == QImage::Format_RGB888;
    if (!packed && image.format() != QImage::Format_ARGB32 && image.format() != QImage::Format_RGB32)
        image = image.convertToFormat(QImage::Format_ARGB32);
    std::atomic<bool> any{false};
    tbb::parallel_for(tbb::blocked_range<int>(part.top(), part.bottom() + 1, 1), [&](const tbb::blocked_range<int> &r) {
        steps.checkPoint();
        bool copied = false;
        for (int y = r.begin(); y != r.end(); ++y) {
            const uchar *source = image.constScanLine(y - tile.offset.y());
            auto *target = reinterpret_cast<QRgb *>(block.scanLine(y - blockOrigin.y()));
            for (const auto &[from, to] : spans[std::size_t(y - part.top())]) {
                for (int x = from; x < to; ++x) {
                    const int column = x - tile.offset.x();
                    const QRgb pixel = packed ? qRgb(source[3 * column], source[3 * column + 1], source[3 * column + 2])
                                              : reinterpret_cast<const QRgb *>(source)[column];
                    if (qAlpha(pixel) != 0) {
                        target[x - blockOrigin.x()] = pixel;
                        copied = true;
                    }
                }
            }
        }
        if (copied)
            any = true;
        steps.step(std::size_t(r.size()) * std::size_t(part.width()));
    });
    return any;
}

} // namespace

std::shared_ptr<HolmvarenDOF> RegionObjectExtractor::run(const HolmvarenDOF &orthophoto,
                                                         Approximator::Proxy *progress) const
{
    if (orthophoto.subimages().empty())
        return nullptr;
    const OrthophotoWorldInfo &info = orthophoto.worldInfo();
    // pixelSides closes every ring itself and drops zero-length sides.
    const std::vector<Side> sides = pixelSides(polygons, info);
    const QRect window = regionWindow(sides, orthophoto.imageSize());
    const std::vector<QRect> blocks = splitIntoBlocks(window.width(), window.height(), BlockLimit);
    if (window.isEmpty() || blocks.empty())
        return nullptr;

    std::size_t total = 0;
    for (const QRect &b : blocks)
        total += std::size_t(b.width()) * std::size_t(b.height());
    RunProgress steps(progress, total);

    std::vector<HolmvarenDOF::Subimage> tiles;
    for (const QRect &b : blocks) {
        const QRect blockInSource = b.translated(window.topLeft());
        // Each source row is cut once per block; the tiles take their columns of it.
        std::vector<Spans> blockSpans;
        for (int y = blockInSource.top(); y <= blockInSource.bottom(); ++y)
            blockSpans.push_back(rowSpans(sides, y, blockInSource.left(), blockInSource.right() + 1));
        QImage image;
        bool any = false;
        for (const HolmvarenDOF::Subimage &tile : orthophoto.subimages()) {
            steps.checkPoint();
            const QRect part = QRect(tile.offset, QSize(int(tile.width()), int(tile.height()))) & blockInSource;
            if (part.isEmpty())
                continue;
            std::vector<Spans> spans;
            bool inside = false;
            for (int y = part.top(); y <= part.bottom(); ++y) {
                spans.push_back(clampSpans(blockSpans[std::size_t(y - blockInSource.top())], part.left(),
                                           part.right() + 1));
                inside = inside || !spans.back().empty();
            }
            if (!inside) {
                steps.step(std::size_t(part.width()) * std::size_t(part.height()));
                continue;
            }
            if (image.isNull()) {
                image = QImage(b.size(), QImage::Format_ARGB32);
                if (image.isNull())
                    throw std::bad_alloc();
                image.fill(Qt::transparent);
            }
            any = copyTile(tile, part, spans, blockInSource.topLeft(), image, steps) || any;
        }
        if (any)
            tiles.emplace_back(image, b.topLeft(), nullptr, nullptr);
    }
    if (tiles.empty())
        return nullptr;

    OrthophotoWorldInfo clipped;
    clipped.scale = info.scale;
    clipped.skew = info.skew;
    const QPointF centre = info.pixelToWorld(QPointF(window.left() + 0.5, window.top() + 0.5));
    clipped.position = Eigen::Vector2d(centre.x(), centre.y());
    return std::make_shared<HolmvarenDOF>(std::move(tiles), clipped, orthophoto.name);
}
