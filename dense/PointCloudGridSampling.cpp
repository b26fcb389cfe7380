#include "dense/PointCloudGridSampling.h"

#include "core/Approximator.h"
#include "dense/CloudKdTree.h"
#include "model/PointFilters.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

#include <tbb/blocked_range2d.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

using korvenda::dense::CloudPointsAdaptor;
using korvenda::dense::CloudTreeLeafSize;

namespace {

using PlaneTree = nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<float, CloudPointsAdaptor>,
                                                      CloudPointsAdaptor, 2, std::size_t>;

// Half-open node range [begin, end) along one axis.
struct NodeRange
{
    std::int32_t begin = 0;
    std::int32_t end = 0;
    std::int64_t size() const { return std::max<std::int64_t>(0, std::int64_t(end) - begin); }
};

std::int32_t toNodeIndex(long double value)
{
    if (!(value >= static_cast<long double>(std::numeric_limits<std::int32_t>::min()) &&
          value <= static_cast<long double>(std::numeric_limits<std::int32_t>::max())))
        throw std::invalid_argument("The grid's node range exceeds 32 bits; choose a larger spacing");
    return std::int32_t(value);
}

NodeRange nodeRange(double minimum, double maximum, double spacing)
{
    const long double s = spacing;
    const long double h = s / 2.0L;
    return {toNodeIndex(std::floor((minimum + h) / s)), toNodeIndex(std::floor((maximum + h) / s))};
}

// Local coordinate of node index on the axis whose origin is origin: the
// multiple of the spacing nearest origin + spacing x index, halves up.
float nodeCoordinate(std::int32_t index, double origin, double spacing)
{
    const long double s = spacing;
    return float(s * std::floor((origin + s * index) / s + 0.5L) - origin);
}

// The generated points of one row segment, kept apart so that the result
// comes out in node order whatever the schedule.
struct RowChunk
{
    std::int32_t row;
    std::int32_t firstColumn;
    std::vector<PointXYZRGBL> points;
};

// The chosen source points (step 2).
HolmvarenCloud::IndexList chooseSources(const HolmvarenPointCloud &cloud, const PointClassPredicate &classes,
                                        bool fallback)
{
    HolmvarenCloud::IndexList chosen;
    const PointSelectionPredicate selected(true);
    for (std::size_t i = 0; i < cloud.size(); ++i)
        if (selected(cloud.point(i)) && classes(cloud.point(i)))
            chosen.push_back(i);
    if (chosen.empty() && fallback)
        for (std::size_t i = 0; i < cloud.size(); ++i)
            if (classes(cloud.point(i)))
                chosen.push_back(i);
    return chosen;
}

} // namespace

void PointCloudGridSampling::setGridCellSize(double spacing)
{
    if (!std::isfinite(spacing) || spacing <= 0.0)
        throw std::invalid_argument("The grid spacing must be positive and finite");
    mSpacing = spacing;
}

void PointCloudGridSampling::setInterpolationRadius(double radius)
{
    if (!std::isfinite(radius) || radius < 0.0)
        throw std::invalid_argument("The interpolation radius must be finite and not negative");
    mRadius = radius;
}

HolmvarenPointCloud::Ptr PointCloudGridSampling::run(Approximator::Proxy &progress) const
{
    if (!mCloud)
        throw std::runtime_error("No cloud selected in algorithm");
    const HolmvarenPointCloud &source = *mCloud;
    auto result = std::make_shared<HolmvarenPointCloud>();
    result->name = source.name;
    result->setOrigin(source.origin());

    PointClassSelection selection;
    selection.enabled = mClasses.has_value();
    if (mClasses)
        selection.codes = *mClasses;
    const HolmvarenCloud::IndexList chosen =
        chooseSources(source, PointClassPredicate::fromSelection(selection), mFallback);

    NodeRange columns;
    NodeRange rows;
    if (!chosen.empty()) {
        double minX = std::numeric_limits<double>::max(), maxX = std::numeric_limits<double>::lowest();
        double minY = minX, maxY = maxX;
        for (const std::size_t i : chosen) {
            const PointXYZRGBL &p = source.point(i);
            minX = std::min(minX, double(p.x));
            maxX = std::max(maxX, double(p.x));
            minY = std::min(minY, double(p.y));
            maxY = std::max(maxY, double(p.y));
        }
        columns = nodeRange(minX, maxX, mSpacing);
        rows = nodeRange(minY, maxY, mSpacing);
    }
    const auto stepper = progress.asStepper(std::size_t(columns.size() * rows.size()));
    if (columns.size() == 0 || rows.size() == 0) {
        result->resetHistory();
        return result;
    }

    const CloudPointsAdaptor adaptor(source, source.size(), &chosen);
    const PlaneTree tree(2, adaptor, nanoflann::KDTreeSingleIndexAdaptorParams(CloudTreeLeafSize));
    const auto squaredRadius = float((long double)(mRadius) * (long double)(mRadius));
    const Origin origin = source.origin();
    std::mutex progressMutex;
    tbb::enumerable_thread_specific<std::vector<RowChunk>> chunks;

    tbb::parallel_for(
        tbb::blocked_range2d<std::int32_t>(rows.begin, rows.end, 1, columns.begin, columns.end, 1),
        [&](const tbb::blocked_range2d<std::int32_t> &block) {
            {
                std::lock_guard<std::mutex> lock(progressMutex);
                stepper->checkPoint();
                // One unit per node, so the stepper completes whatever the block shapes.
                stepper->step(block.rows().size() * block.cols().size());
            }
            std::vector<RowChunk> &local = chunks.local();
            std::vector<std::pair<std::size_t, float>> hits;
            for (std::int32_t row = block.rows().begin(); row != block.rows().end(); ++row) {
                RowChunk chunk{row, block.cols().begin(), {}};
                const float nodeY = nodeCoordinate(row, origin.y, mSpacing);
                for (std::int32_t column = block.cols().begin(); column != block.cols().end(); ++column) {
                    const float node[2] = {nodeCoordinate(column, origin.x, mSpacing), nodeY};
                    hits.clear();
                    tree.radiusSearch(node, squaredRadius, hits, nanoflann::SearchParams(32, 0.0f, false));
                    if (hits.empty())
                        continue;
                    PointXYZRGBL out;
                    if (mLowest) {
                        double lowest = std::numeric_limits<double>::max();
                        bool found = false;
                        for (const auto &hit : hits) {
                            const PointXYZRGBL &p = source.point(chosen[hit.first]);
                            if (std::isnan(p.z) || double(p.z) > lowest)
                                continue;
                            lowest = p.z;
                            found = true;
                            out.x = p.x;
                            out.y = p.y;
                            out.z = p.z;
                            out.red = p.red;
                            out.green = p.green;
                            out.blue = p.blue;
                        }
                        if (!found)
                            continue;
                    } else {
                        double sumZ = 0.0;
                        std::uint64_t red = 0, green = 0, blue = 0;
                        for (const auto &hit : hits) {
                            const PointXYZRGBL &p = source.point(chosen[hit.first]);
                            sumZ += double(p.z);
                            red += p.red;
                            green += p.green;
                            blue += p.blue;
                        }
                        const std::uint64_t count = hits.size();
                        out.x = node[0];
                        out.y = node[1];
                        out.z = float(sumZ / double(count));
                        out.red = std::uint8_t(red / count);
                        out.green = std::uint8_t(green / count);
                        out.blue = std::uint8_t(blue / count);
                    }
                    chunk.points.push_back(out);
                }
                if (!chunk.points.empty())
                    local.push_back(std::move(chunk));
            }
        });

    std::vector<RowChunk> all;
    for (std::vector<RowChunk> &local : chunks)
        std::move(local.begin(), local.end(), std::back_inserter(all));
    std::sort(all.begin(), all.end(), [](const RowChunk &a, const RowChunk &b) {
        return std::make_pair(a.row, a.firstColumn) < std::make_pair(b.row, b.firstColumn);
    });
    std::size_t total = 0;
    for (const RowChunk &chunk : all)
        total += chunk.points.size();
    result->points()->reserve(total);
    for (const RowChunk &chunk : all)
        result->points()->insert(result->points()->end(), chunk.points.begin(), chunk.points.end());
    result->resetHistory();
    return result;
}
