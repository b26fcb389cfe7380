#include "dense/RegionObjectExtractor.h"

#include "dense/RegionExtractionSupport.h"
#include "model/HolmvarenPointCloud.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <QRectF>

#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

using region_extraction::detachedCopy;
using region_extraction::RunProgress;

namespace {

// Points per unit of parallel work; fixed, so the gathered order never
// depends on the scheduling.
constexpr std::size_t ChunkSize = 16384;

// The box as a rectangle, grown by a hair so that a flat or single-point
// box still meets a region that touches it.
QRectF boxRect(const Eigen::Vector3d &min, const Eigen::Vector3d &max)
{
    const double margin = 1e-6 * (1.0 + std::max({std::abs(min.x()), std::abs(min.y()), std::abs(max.x()),
                                                   std::abs(max.y())}));
    return QRectF(min.x(), min.y(), max.x() - min.x(), max.y() - min.y()).adjusted(-margin, -margin, margin, margin);
}

} // namespace

QPainterPath RegionObjectExtractor::regionPath() const
{
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    for (const QPolygonF &polygon : polygons) {
        path.addPolygon(polygon);
        if (polygon.isEmpty() || polygon.first() != polygon.last())
            path.closeSubpath();
    }
    return path;
}

std::shared_ptr<HolmvarenPointCloud> RegionObjectExtractor::run(const HolmvarenPointCloud &cloud,
                                                                Approximator::Proxy *progress) const
{
    const QPainterPath region = regionPath();
    const Origin &origin = cloud.origin();
    const std::size_t size = cloud.size();
    Eigen::Vector3d min, max;
    cloud.boundingBox(min, max);
    if (size == 0 || !region.translated(-origin.x, -origin.y).intersects(boxRect(min, max)))
        return nullptr;

    RunProgress steps(progress, size);
    const std::size_t chunks = (size + ChunkSize - 1) / ChunkSize;
    std::vector<std::vector<std::size_t>> inside(chunks);
    tbb::enumerable_thread_specific<QPainterPath> paths([&] { return detachedCopy(region); });
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, chunks, 1), [&](const tbb::blocked_range<std::size_t> &r) {
        const QPainterPath &path = paths.local();
        for (std::size_t chunk = r.begin(); chunk != r.end(); ++chunk) {
            steps.checkPoint();
            const std::size_t first = chunk * ChunkSize;
            const std::size_t last = std::min(size, first + ChunkSize);
            for (std::size_t i = first; i < last; ++i) {
                const PointXYZRGBL &p = cloud.point(i);
                if (path.contains(QPointF(double(p.x) + origin.x, double(p.y) + origin.y)))
                    inside[chunk].push_back(i);
            }
            steps.step(last - first);
        }
    });

    std::vector<std::size_t> indices;
    for (const auto &chunk : inside)
        indices.insert(indices.end(), chunk.begin(), chunk.end());
    if (indices.empty())
        return nullptr;
    auto result = HolmvarenPointCloud::fromIndices(cloud, indices);
    // The cut keeps the names and visibility of the classes it carries.
    for (auto &[code, entry] : result->pointClasses()) {
        const auto found = cloud.pointClasses().find(code);
        if (found != cloud.pointClasses().end())
            entry = found->second;
    }
    return result;
}
