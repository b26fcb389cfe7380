#pragma once

#include "model/Abstract2DRayIntersectionCalculator.h"
#include "model/VolumeHeatmapModel.h"

#include <QImage>
#include <QRectF>
#include <QRgb>
#include <QSize>

namespace Approximator {
class Proxy;
}

// Renders the cut/fill heat map of a volume over one rectangle of the plane:
// each pixel shows the height of the difference surface at its corner on the
// fill scale (above the fill minimum), on the cut scale (depth above the cut
// minimum), in opaque black otherwise, and stays transparent where the
// surface is absent. Holds no run state; run may be called repeatedly.
class VolumeHeatmapImageGenerator
{
public:
    using Intersector = Abstract2DRayIntersectionCalculator<double>;

    VolumeHeatmapImageGenerator() = default;
    // Neither ranges nor intersector is owned; both must stay alive and
    // unchanged until run returns.
    VolumeHeatmapImageGenerator(const VolumeHeatmapModel::Ranges *ranges, const QSize &size,
                                const Intersector *intersector, const QRectF &rect);

    void setRanges(const VolumeHeatmapModel::Ranges *ranges) { mRanges = ranges; }
    const VolumeHeatmapModel::Ranges *ranges() const { return mRanges; }
    void setRect(const QRectF &rect) { mRect = rect; }
    const QRectF &rect() const { return mRect; }
    void setSize(const QSize &size) { mSize = size; }
    const QSize &size() const { return mSize; }

    // Returns the 256 x 1 RGB32 ramp whose entry i mixes the two colours at i / 255.
    static QImage makeScaleImage(const QRgb &minimumColor, const QRgb &maximumColor);

    // Returns the ARGB32 image of size(); a null image when a side is not
    // positive. progress may be null; otherwise it becomes a stepper of
    // height / 10 units. Throws std::runtime_error "Error generating volume
    // heatmap image" without ranges or intersector, std::out_of_range for a
    // missing type, and the stop error. intersect is called from many threads.
    QImage run(Approximator::Proxy *progress) const;

private:
    const VolumeHeatmapModel::Ranges *mRanges = nullptr;
    const Intersector *mIntersector = nullptr;
    QRectF mRect;
    QSize mSize{-1, -1};
};
