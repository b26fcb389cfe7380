#include "dense/VolumeHeatmapImageGenerator.h"

#include "core/Approximator.h"
#include "core/RgbColor.h"

#include <algorithm>
#include <mutex>
#include <stdexcept>

#include <QColor>

#include <tbb/blocked_range2d.h>
#include <tbb/parallel_for.h>

namespace {

// Entry of a scale for a fraction above 0.
QRgb scaleEntry(const QImage &scale, float fraction)
{
    const int index = int(std::min(fraction, 1.0f) * 255.0f);
    return scale.pixel(index, 0);
}

} // namespace

VolumeHeatmapImageGenerator::VolumeHeatmapImageGenerator(const VolumeHeatmapModel::Ranges *ranges,
                                                         const QSize &size, const Intersector *intersector,
                                                         const QRectF &rect)
    : mRanges(ranges)
    , mIntersector(intersector)
    , mRect(rect)
    , mSize(size)
{
}

QImage VolumeHeatmapImageGenerator::makeScaleImage(const QRgb &minimumColor, const QRgb &maximumColor)
{
    QImage scale(256, 1, QImage::Format_RGB32);
    for (int i = 0; i < 256; ++i)
        scale.setPixelColor(i, 0, QColor(mixColors(minimumColor, maximumColor, i / 255.0)));
    return scale;
}

QImage VolumeHeatmapImageGenerator::run(Approximator::Proxy *progress) const
{
    if (!mIntersector || !mRanges)
        throw std::runtime_error("Error generating volume heatmap image");
    const VolumeHeatmapModel::Ranges &ranges = *mRanges;
    const double fillMin = VolumeHeatmapModel::minimum(ranges, VolumeHeatmapModel::Fill);
    const double fillMax = VolumeHeatmapModel::maximum(ranges, VolumeHeatmapModel::Fill);
    const double cutMin = VolumeHeatmapModel::minimum(ranges, VolumeHeatmapModel::Cut);
    const double cutMax = VolumeHeatmapModel::maximum(ranges, VolumeHeatmapModel::Cut);
    const QImage fillScale = makeScaleImage(VolumeHeatmapModel::minimumColor(ranges, VolumeHeatmapModel::Fill),
                                            VolumeHeatmapModel::maximumColor(ranges, VolumeHeatmapModel::Fill));
    const QImage cutScale = makeScaleImage(VolumeHeatmapModel::minimumColor(ranges, VolumeHeatmapModel::Cut),
                                           VolumeHeatmapModel::maximumColor(ranges, VolumeHeatmapModel::Cut));
    const double dx = mRect.width() / mSize.width();
    const double dy = mRect.height() / mSize.height();

    QImage image(mSize, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    const auto stepper = progress ? progress->asStepper(std::size_t(std::max(0, mSize.height() / 10))) : nullptr;
    if (mSize.width() <= 0 || mSize.height() <= 0)
        return image;

    std::mutex progressMutex;
    const double x0 = mRect.x();
    const double y0 = mRect.y();
    tbb::parallel_for(
        tbb::blocked_range2d<int>(0, mSize.height(), 1, 0, mSize.width(), 1),
        [&](const tbb::blocked_range2d<int> &block) {
            for (int r = block.rows().begin(); r != block.rows().end(); ++r) {
                auto *line = reinterpret_cast<QRgb *>(image.scanLine(r));
                for (int c = block.cols().begin(); c != block.cols().end(); ++c) {
                    Intersector::Vector3 hit;
                    if (!mIntersector->intersect(Intersector::Vector2(x0 + c * dx, y0 + r * dy), &hit))
                        continue;
                    const double z = hit.z();
                    const auto f = float((z - fillMin) / (fillMax - fillMin));
                    if (f > 0.0f) {
                        line[c] = scaleEntry(fillScale, f);
                        continue;
                    }
                    const auto g = float((-z - cutMin) / (cutMax - cutMin));
                    line[c] = g > 0.0f ? scaleEntry(cutScale, g) : 0xFF000000u;
                }
                if (stepper && r % 10 == 0) {
                    std::lock_guard<std::mutex> lock(progressMutex);
                    stepper->checkPoint();
                    stepper->step(1);
                }
            }
        });
    return image;
}
