// Merging orthophoto layers into a prepared canvas, pasting one layer over it.
#include "model/DofManipulation.h"

#include "camera/AbstractImageContainer.h"
#include "camera/ImageUtils.h"
#include "core/Approximator.h"

#include <QCoreApplication>
#include <QTransform>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <stdexcept>

namespace DofManipulation {
namespace {

using Subimage = HolmvarenDOF::Subimage;

constexpr int Saturated = 255;

QString tr(const char *key)
{
    return QCoreApplication::translate("DofManipulation", key);
}

void reportStatus(Approximator::Proxy &progress, const QString &text)
{
    progress.statusChanged(false, text);
}

// World to pixel of the orthophoto, pixel centres at integer coordinates.
QTransform worldToPixel(const OrthophotoWorldInfo &info)
{
    const QTransform pixelToWorld(info.scale.x(), info.skew.y(), info.skew.x(), info.scale.y(), info.position.x(),
                                  info.position.y());
    return pixelToWorld.inverted();
}

// One pass of the running city-block distance along a line of n values
// spaced stride apart, keeping the minimum with what is stored.
void distanceRun(const uchar *mask, uchar *out, int n, std::ptrdiff_t maskStride, std::ptrdiff_t outStride, bool back)
{
    int f = Saturated;
    for (int k = 0; k < n; ++k) {
        const int i = back ? n - 1 - k : k;
        uchar &o = out[i * outStride];
        if (mask[i * maskStride] == 0) {
            f = 0;
            o = 0;
        } else {
            f = std::min<int>(f == Saturated ? Saturated : f + 1, o);
            o = uchar(f);
        }
    }
}

// The tile's image as 8-bit ARGB, with pixels of its own (a matrix over
// them may write without touching the container's image).
QImage argbImage(const Subimage &tile)
{
    QImage image = tile.container->image();
    if (image.format() != QImage::Format_ARGB32)
        image = std::move(image).convertToFormat(QImage::Format_ARGB32);
    image.bits();
    return image;
}

} // namespace

void distanceMap(const cv::Mat &mask, cv::Mat &out)
{
    CV_Assert(mask.type() == CV_8UC1);
    cv::Mat result(mask.rows, mask.cols, CV_8UC1, cv::Scalar(Saturated));
    const int rows = mask.rows;
    const int cols = mask.cols;
    const std::ptrdiff_t maskStep = std::ptrdiff_t(mask.step[0]);
    const std::ptrdiff_t outStep = std::ptrdiff_t(result.step[0]);
#pragma omp parallel for schedule(static)
    for (int r = 0; r < rows; ++r) {
        distanceRun(mask.ptr<uchar>(r), result.ptr<uchar>(r), cols, 1, 1, false);
        distanceRun(mask.ptr<uchar>(r), result.ptr<uchar>(r), cols, 1, 1, true);
    }
#pragma omp parallel for schedule(static)
    for (int c = 0; c < cols; ++c) {
        distanceRun(mask.ptr<uchar>(0) + c, result.ptr<uchar>(0) + c, rows, maskStep, outStep, false);
        distanceRun(mask.ptr<uchar>(0) + c, result.ptr<uchar>(0) + c, rows, maskStep, outStep, true);
    }
    out = result;
}

void clearPolygon(cv::Mat &mask, QPolygonF polygon, QRectF clip)
{
    const QPolygon clipped = polygon.intersected(QPolygonF(clip)).toPolygon();
    if (clipped.isEmpty())
        return;
    std::vector<cv::Point> points;
    points.reserve(std::size_t(clipped.size()));
    for (const QPoint &p : clipped)
        points.emplace_back(p.x(), p.y());
    const cv::Point *contours[] = {points.data()};
    const int counts[] = {int(points.size())};
    cv::fillPoly(mask, contours, counts, 1, cv::Scalar(0), cv::LINE_8, 0, cv::Point());
}

void mergeImages(cv::Mat &dst, const cv::Mat &src, const cv::Mat &mask, int blendWidth, const cv::Point &offset)
{
    if (dst.type() != src.type())
        throw std::runtime_error("Can't merge different types of images");
    if (dst.depth() != CV_8U)
        throw std::runtime_error("Can't merge unsupported image depth");
    cv::Mat distance;
    distanceMap(mask, distance);
    const int channels = src.channels();
    if (channels != 3 && channels != 4)
        return;
    const float w = float(blendWidth);
    const int rows = src.rows;
    const int cols = src.cols;
#pragma omp parallel for schedule(static)
    for (int i = 0; i < rows; ++i) {
        const uchar *d = distance.ptr<uchar>(i);
        const uchar *s = src.ptr<uchar>(i);
        uchar *t = dst.ptr<uchar>(i + offset.y) + std::ptrdiff_t(offset.x) * channels;
        for (int j = 0; j < cols; ++j) {
            // A saturated distance says only "255 or farther": it takes no weight.
            const float dj = float(d[j]);
            const float m = (d[j] < Saturated && w >= dj) ? 1.0f - dj / w : 0.0f;
            for (int c = 0; c < channels; ++c) {
                const int k = j * channels + c;
                t[k] = uchar(float(s[k]) * m + float(t[k]) * (1.0f - m));
            }
        }
    }
}

HolmvarenDOF::Ptr merge(std::shared_ptr<MergeOptions> options, Approximator::Proxy &progress)
{
    reportStatus(progress, tr("preparing"));
    const HolmvarenDOF::Ptr &base = options->base;
    const QTransform toPixel = worldToPixel(base->worldInfo());
    const std::size_t layerCount = options->layers.size();
    std::vector<QPolygonF> polygons;
    polygons.reserve(layerCount);
    for (std::size_t k = 0; k < layerCount; ++k)
        polygons.push_back(toPixel.map(options->polygons.at(int(k))));

    std::size_t total = 0;
    for (const HolmvarenDOF::Ptr &layer : options->layers)
        total += base->subimages().size() * layer->subimages().size();
    const auto stepper = progress.cast<Approximator::Stepper>(total);

    const QString merging = tr("merging");
    for (Subimage &baseTile : base->subimages()) {
        reportStatus(progress, tr("processing"));
        QImage canvas = argbImage(baseTile);
        cv::Mat target = QImageToCvMat(canvas, false);
        for (std::size_t k = 0; k < layerCount; ++k) {
            const std::vector<Subimage> &layerTiles = options->layers[k]->subimages();
            if (polygons[k].isEmpty()) {
                stepper->step(layerTiles.size());
                continue;
            }
            for (const Subimage &layerTile : layerTiles) {
                reportStatus(progress, QStringLiteral("%1 %2/%3").arg(merging).arg(k + 1).arg(layerCount));
                if (layerTile.offset == baseTile.offset) {
                    const QImage layerImage = argbImage(layerTile);
                    const cv::Mat source = QImageToCvMat(layerImage, false);
                    const QPolygonF polygon = polygons[k].translated(-QPointF(layerTile.offset));
                    cv::Mat mask(target.rows, target.cols, CV_8UC1, cv::Scalar(1));
                    clearPolygon(mask, polygon, polygon.boundingRect());
                    mergeImages(target, source, mask, options->blendWidth, cv::Point(0, 0));
                }
                stepper->step(1);
            }
        }
        baseTile.container->setImage(canvas);
    }
    Q_EMIT base->dofModelChanged();
    reportStatus(progress, tr("merge_done"));
    return base;
}

void paste(HolmvarenDOF::Ptr &base, const HolmvarenDOF::Ptr &layer)
{
    std::vector<Subimage> copies = base->subimages();
    for (Subimage &copy : copies) {
        for (const Subimage &tile : layer->subimages()) {
            if (tile.offset != copy.offset)
                continue;
            const QImage canvas = argbImage(copy);
            const QImage layerImage = argbImage(tile);
            cv::Mat target = QImageToCvMat(canvas, true);
            const cv::Mat source = QImageToCvMat(layerImage, false);
            // A layer pixel with any alpha is drawn over the base pixel whole.
            cv::Mat alpha;
            cv::extractChannel(source, alpha, 3);
            source.copyTo(target, alpha);
            copy.container->setImage(ImageUtils::cvMatToQImage(target));
        }
    }
    base->setSubimages(copies);
}

} // namespace DofManipulation
