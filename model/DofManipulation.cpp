#include "model/DofManipulation.h"

#include "camera/AbstractImageContainer.h"
#include "camera/UncompressedImageContainer.h"
#include "camera/ImageUtils.h"
#include "model/cad/CadPolygonArea.h"

#include <QDateTime>
#include <QTransform>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <stdexcept>

namespace {

using Subimage = HolmvarenDOF::Subimage;

// Output rows remapped at once: the maps of one band stay near 32 MB.
constexpr long BandPixels = 1L << 22;

int ceilDiv(int total, int part)
{
    return total / part + (total % part != 0 ? 1 : 0);
}

OrthophotoWorldInfo northUpInfo(double x0, double y0, double cellSize)
{
    OrthophotoWorldInfo info;
    info.scale = {cellSize, -cellSize};
    info.skew = {0.0, 0.0};
    info.position = {x0, y0};
    return info;
}

// The matrix type QImageToCvMat gives for the tile's image, learned without
// decoding a compressed tile: four channels with alpha, three without.
int pixelType(const Subimage &tile)
{
    if (const auto *plain = dynamic_cast<const UncompressedImageContainer *>(tile.container.get())) {
        switch (plain->imageRef().format()) {
        case QImage::Format_Indexed8:
            return CV_8UC1;
        case QImage::Format_RGB888:
            return CV_8UC3;
        default:
            return CV_8UC4;
        }
    }
    return tile.container && tile.container->hasAlphaChannel() ? CV_8UC4 : CV_8UC3;
}

// The image as a matrix of the wanted type (shared when it already is).
cv::Mat sourceMatrix(const QImage &image, int type)
{
    cv::Mat mat = QImageToCvMat(image, false);
    if (mat.type() == type)
        return mat;
    cv::Mat converted;
    const int from = mat.channels();
    const int to = CV_MAT_CN(type);
    if (from == 4 && to == 3)
        cv::cvtColor(mat, converted, cv::COLOR_BGRA2BGR);
    else if (from == 3 && to == 4)
        cv::cvtColor(mat, converted, cv::COLOR_BGR2BGRA);
    else if (from == 1 && to == 3)
        cv::cvtColor(mat, converted, cv::COLOR_GRAY2BGR);
    else if (from == 1 && to == 4)
        cv::cvtColor(mat, converted, cv::COLOR_GRAY2BGRA);
    else if (to == 1)
        cv::cvtColor(mat, converted, from == 4 ? cv::COLOR_BGRA2GRAY : cv::COLOR_BGR2GRAY);
    return converted;
}

// True when some output pixel of the rectangle maps into [0, w) x [0, h) of the source tile.
bool touches(const OrthophotoWorldInfo &out, const OrthophotoWorldInfo &src, const QRect &rect, int w, int h)
{
    double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
    for (double px : {rect.left() + 0.5, rect.right() + 0.5}) {
        for (double py : {rect.top() + 0.5, rect.bottom() + 0.5}) {
            double x = 0.0, y = 0.0, sx = 0.0, sy = 0.0;
            out.pixelToWorld(px, py, x, y);
            src.worldToPixel(x, y, sx, sy);
            minX = std::min(minX, sx - 0.5);
            maxX = std::max(maxX, sx - 0.5);
            minY = std::min(minY, sy - 0.5);
            maxY = std::max(maxY, sy - 0.5);
        }
    }
    return maxX >= -1.0 && minX < w + 1.0 && maxY >= -1.0 && minY < h + 1.0;
}

// Remaps the source tile into output (whose pixel (0, 0) is outInfo's), band by band.
void remapInto(cv::Mat &output, const OrthophotoWorldInfo &outInfo, const cv::Mat &source,
               const OrthophotoWorldInfo &srcInfo)
{
    const int bandRows = int(std::max<long>(1, BandPixels / std::max(1, output.cols)));
    for (int top = 0; top < output.rows; top += bandRows) {
        const int rows = std::min(bandRows, output.rows - top);
        const QRect band(0, top, output.cols, rows);
        if (!touches(outInfo, srcInfo, band, source.cols, source.rows))
            continue;
        cv::Mat mapX(rows, output.cols, CV_32FC1);
        cv::Mat mapY(rows, output.cols, CV_32FC1);
#pragma omp parallel for schedule(static)
        for (int i = 0; i < rows; ++i) {
            auto *mx = mapX.ptr<float>(i);
            auto *my = mapY.ptr<float>(i);
            for (int j = 0; j < output.cols; ++j) {
                double x = 0.0, y = 0.0, sx = 0.0, sy = 0.0;
                outInfo.pixelToWorld(j + 0.5, top + i + 0.5, x, y);
                srcInfo.worldToPixel(x, y, sx, sy);
                mx[j] = float(sx - 0.5);
                my[j] = float(sy - 0.5);
            }
        }
        cv::Mat target = output.rowRange(top, top + rows);
        cv::remap(source, target, mapX, mapY, cv::INTER_CUBIC, cv::BORDER_TRANSPARENT);
    }
}

std::vector<int> splitEvenly(int total, int parts)
{
    std::vector<int> sizes(std::size_t(parts), total / parts);
    for (int i = 0; i < total % parts; ++i)
        ++sizes[std::size_t(i)];
    return sizes;
}

QPointF outerCorner(const OrthophotoWorldInfo &info)
{
    const double a = info.scale.x(), e = info.scale.y(), b = info.skew.x(), d = info.skew.y();
    return {info.position.x() - 0.5 * std::sqrt(a * a + b * b), info.position.y() + 0.5 * std::sqrt(e * e + d * d)};
}

} // namespace

std::vector<QRect> DofManipulation::tileGrid(QSize size, int tile)
{
    std::vector<QRect> rects;
    if (size.width() <= 0 || size.height() <= 0 || tile <= 0)
        return rects;
    const int columns = ceilDiv(size.width(), tile);
    const int rows = ceilDiv(size.height(), tile);
    rects.reserve(std::size_t(columns) * std::size_t(rows));
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const int x = c * tile;
            const int y = r * tile;
            rects.emplace_back(x, y, std::min(size.width(), x + tile) - x, std::min(size.height(), y + tile) - y);
        }
    }
    return rects;
}

std::vector<QRect> DofManipulation::evenTileGrid(QSize size, int maxTileSize)
{
    std::vector<QRect> rects;
    if (size.width() <= 0 || size.height() <= 0 || maxTileSize <= 0)
        return rects;
    const std::vector<int> heights = splitEvenly(size.height(), ceilDiv(size.height(), maxTileSize));
    const std::vector<int> widths = splitEvenly(size.width(), ceilDiv(size.width(), maxTileSize));
    int y = 0;
    for (int h : heights) {
        int x = 0;
        for (int w : widths) {
            rects.emplace_back(x, y, w, h);
            x += w;
        }
        y += h;
    }
    return rects;
}

QString DofManipulation::timestampedName(const HolmvarenDOF &dof, const QString &kind)
{
    return QStringLiteral("%1_%2_%3")
        .arg(dof.name, kind, QDateTime::currentDateTime().toString(QStringLiteral("yyyy_MM_dd-hh_mm_ss")));
}

std::shared_ptr<HolmvarenDOF> DofManipulation::dofCut(const HolmvarenDOF &dof, std::shared_ptr<MergeOptions> options,
                                                      bool makeBase, bool clipToExtent)
{
    const OrthophotoWorldInfo &source = dof.worldInfo();
    const QTransform transform(source.scale.x(), source.skew.y(), source.skew.x(), source.scale.y(),
                               source.position.x(), source.position.y());
    const QRectF area = options->area.translated(source.scale.x() / 2.0, source.scale.y() / 2.0);
    QRect r = transform.inverted().mapRect(area).toAlignedRect();
    if (clipToExtent) {
        const QSize extent = dof.imageSize();
        r = dof.subimages().empty() ? QRect() : r.intersected(QRect(QPoint(0, 0), extent));
    }
    OrthophotoWorldInfo info;
    info.scale = source.scale;
    info.skew = source.skew;
    const QPointF origin = transform.map(QPointF(r.topLeft()));
    info.position = {origin.x(), origin.y()};
    const QString name = timestampedName(dof, makeBase ? QStringLiteral("base") : QStringLiteral("cut"));

    std::vector<Subimage> tiles;
    if (makeBase) {
        for (const QRect &rect : tileGrid(r.isValid() ? r.size() : QSize())) {
            QImage image(rect.size(), QImage::Format_ARGB32);
            if (image.isNull())
                throw std::bad_alloc();
            image.fill(0);
            Subimage tile;
            tile.container->setImage(image);
            tile.offset = rect.topLeft();
            tiles.push_back(std::move(tile));
        }
    } else if (r.isValid()) {
        std::mutex lock;
        Subimage::parallelDecode(dof.subimages(), [&](const Subimage *tile, const QImage &image) {
            const QRect q = QRect(tile->offset, image.size()).intersected(r);
            if (q.isEmpty())
                return;
            Subimage cut(image.copy(q.translated(-tile->offset)), q.topLeft() - r.topLeft(), nullptr, nullptr);
            std::lock_guard<std::mutex> guard(lock);
            tiles.push_back(std::move(cut));
        });
    }
    return std::make_shared<HolmvarenDOF>(std::move(tiles), info, name);
}

std::shared_ptr<HolmvarenDOF> DofManipulation::dofResize(const HolmvarenDOF &dof, double cellSize)
{
    const OrthophotoWorldInfo &source = dof.worldInfo();
    const QSize extent = dof.imageSize();
    if (extent.isEmpty() || !(cellSize > 0.0))
        return std::make_shared<HolmvarenDOF>(std::vector<Subimage>{}, source, dof.name);
    const int newWidth = int(std::ceil(dof.worldWidth() / cellSize));
    const int newHeight = int(std::ceil(dof.worldHeight() / cellSize));
    const double a = source.scale.x() * extent.width() / newWidth;
    const double e = source.scale.y() * extent.height() / newHeight;

    std::vector<Subimage> tiles;
    std::mutex lock;
    Subimage::parallelDecode(dof.subimages(), [&](const Subimage *tile, const QImage &image) {
        const int width = int(std::ceil(double(newWidth) * image.width() / extent.width()));
        const QImage scaled = image.scaledToWidth(width, Qt::SmoothTransformation);
        Subimage resized;
        resized.container->setImage(scaled);
        if (resized.container->isNull())
            return;
        resized.offset = QPoint(int(tile->offset.x() * source.scale.x() / a), int(tile->offset.y() * source.scale.y() / e));
        std::lock_guard<std::mutex> guard(lock);
        tiles.push_back(std::move(resized));
    });

    OrthophotoWorldInfo info;
    info.scale = {a, e};
    const QPointF corner = outerCorner(source);
    info.position = {corner.x() + 0.5 * a, corner.y() + 0.5 * e};
    return std::make_shared<HolmvarenDOF>(std::move(tiles), info, dof.name);
}

std::shared_ptr<HolmvarenDOF> DofManipulation::extract(const HolmvarenDOF &dof, const QPointF &corner, const QSize &size,
                                                       double cellSize)
{
    if (dof.subimages().empty())
        throw std::invalid_argument("extract: the orthophoto has no tiles");
    const OrthophotoWorldInfo outInfo = northUpInfo(corner.x() + cellSize / 2.0, corner.y() - cellSize / 2.0, cellSize);
    const int type = pixelType(dof.subimages().front());

    std::shared_ptr<HolmvarenDOF> reduced;
    const HolmvarenDOF *source = &dof;
    if (cellSize / dof.resolution() >= 2.0) {
        auto options = std::make_shared<MergeOptions>();
        options->area = QRectF(corner.x(), corner.y(), cellSize * size.width(), -cellSize * size.height());
        reduced = dofResize(*dofCut(dof, options, false, true), cellSize);
        source = reduced.get();
    }

    std::vector<Subimage> tiles;
    for (const QRect &rect : tileGrid(size)) {
        const OrthophotoWorldInfo tileInfo = northUpInfo(outInfo.position.x() + cellSize * rect.x(),
                                                         outInfo.position.y() - cellSize * rect.y(), cellSize);
        cv::Mat output(rect.height(), rect.width(), type, cv::Scalar::all(0));
        for (const Subimage &tile : source->subimages()) {
            const OrthophotoWorldInfo srcInfo = source->worldInfoAt(tile.offset);
            if (!touches(tileInfo, srcInfo, QRect(QPoint(0, 0), rect.size()), int(tile.width()), int(tile.height())))
                continue;
            const QImage image = tile.container->image();
            if (image.isNull())
                continue;
            remapInto(output, tileInfo, sourceMatrix(image, type), srcInfo);
        }
        tiles.emplace_back(ImageUtils::cvMatToQImage(output), rect.topLeft(), nullptr, nullptr);
    }
    return std::make_shared<HolmvarenDOF>(std::move(tiles), outInfo, dof.name);
}

std::vector<std::shared_ptr<HolmvarenDOF>> DofManipulation::extractTiles(const HolmvarenDOF &dof, int maxTileSize)
{
    if (maxTileSize <= 0)
        throw std::invalid_argument("extractTiles: the tile size must be positive");
    std::vector<std::shared_ptr<HolmvarenDOF>> pieces;
    const QSize extent = dof.imageSize();
    for (const QRect &rect : evenTileGrid(extent, maxTileSize)) {
        const QPointF corner = outerCorner(dof.worldInfoAt(rect.topLeft()));
        pieces.push_back(extract(dof, corner, rect.size(), dof.resolution()));
    }
    return pieces;
}

std::shared_ptr<HolmvarenDOF> DofManipulation::resampleToSize(const std::shared_ptr<HolmvarenDOF> &dof, QSize size,
                                                              bool keepAspectRatio)
{
    const QSize extent = dof->imageSize();
    if (keepAspectRatio)
        size = extent.scaled(size, Qt::KeepAspectRatio);
    if (QImage(size, QImage::Format_RGBA8888).isNull())
        return nullptr;
    if (dof->subimages().empty())
        throw std::invalid_argument("resampleToSize: the orthophoto has no tiles");
    OrthophotoWorldInfo info = dof->worldInfo();
    info.scale.x() *= double(extent.width()) / size.width();
    info.scale.y() *= double(extent.height()) / size.height();
    const int type = pixelType(dof->subimages().front());

    cv::Mat output(size.height(), size.width(), type, cv::Scalar::all(0));
    for (const Subimage &tile : dof->subimages()) {
        const QImage image = tile.container->image();
        if (image.isNull())
            continue;
        remapInto(output, info, sourceMatrix(image, type), dof->worldInfoAt(tile.offset));
    }
    std::vector<Subimage> tiles;
    tiles.emplace_back(ImageUtils::cvMatToQImage(output), QPoint(0, 0), nullptr, nullptr);
    return std::make_shared<HolmvarenDOF>(std::move(tiles), info, dof->name);
}

void DofManipulation::measureSelection(std::shared_ptr<SelectionOptions> &options)
{
    const QPolygonF &polygon = options->polygon;
    options->area = CadUtils::planPolygonArea(polygon);
    double perimeter = 0.0;
    for (int i = 0; i < polygon.size(); ++i) {
        const QPointF d = polygon[i] - polygon[(i + polygon.size() - 1) % polygon.size()];
        perimeter += std::hypot(d.x(), d.y());
    }
    options->perimeter = perimeter;
}

QImage DofManipulation::toImage(const std::shared_ptr<HolmvarenDOF> &dof)
{
    if (!dof)
        return QImage();
    const auto &tiles = dof->subimages();
    const bool alpha = tiles.empty() || (tiles.front().container && tiles.front().container->hasAlphaChannel());
    const QImage::Format format = alpha ? QImage::Format_ARGB32 : QImage::Format_RGB888;
    const QSize extent = dof->imageSize();
    if (tiles.empty() || extent.isEmpty())
        return QImage();
    QImage canvas(extent, format);
    if (canvas.isNull())
        return QImage();
    canvas.fill(0);
    const QRect bounds(QPoint(0, 0), extent);
    for (const Subimage &tile : tiles) {
        if (!tile.container)
            continue;
        QImage image = tile.container->image();
        if (image.isNull())
            continue;
        if (image.format() != format)
            image = std::move(image).convertToFormat(format);
        const QRect target = QRect(tile.offset, image.size()).intersected(bounds);
        const int bytesPerPixel = image.depth() / 8;
        for (int y = target.top(); y <= target.bottom(); ++y) {
            const uchar *from = image.constScanLine(y - tile.offset.y()) +
                                std::size_t(target.left() - tile.offset.x()) * bytesPerPixel;
            std::memcpy(canvas.scanLine(y) + std::size_t(target.left()) * bytesPerPixel, from,
                        std::size_t(target.width()) * bytesPerPixel);
        }
    }
    return canvas;
}
