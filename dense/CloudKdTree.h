#pragma once

// k-d trees over the live points of a cloud for the point-cloud tools; include
// from .cpp files only (nanoflann).

#include "model/HolmvarenCloud.h"

#include <nanoflann.hpp>

#include <cstddef>
#include <limits>
#include <vector>

namespace korvenda::dense {

// A compact copy of the positions of the first count live points of a cloud,
// or of the listed points (addressed by their place in the list), exposed to
// nanoflann. Copying keeps the tree's leaf scans in 12 bytes per point.
class CloudPointsAdaptor
{
public:
    CloudPointsAdaptor(const HolmvarenCloud &cloud, std::size_t count, const std::vector<std::size_t> *subset = nullptr)
    {
        const std::size_t n = subset ? subset->size() : count;
        mXyz.resize(3 * n);
        for (std::size_t i = 0; i < n; ++i) {
            const PointXYZRGBL &p = cloud.point(subset ? (*subset)[i] : i);
            mXyz[3 * i] = p.x;
            mXyz[3 * i + 1] = p.y;
            mXyz[3 * i + 2] = p.z;
        }
    }

    std::size_t kdtree_get_point_count() const { return mXyz.size() / 3; }
    float kdtree_get_pt(std::size_t i, std::size_t d) const { return mXyz[3 * i + d]; }
    // The box is computed from the points.
    template <class Box>
    bool kdtree_get_bbox(Box &) const
    {
        return false;
    }

private:
    std::vector<float> mXyz;
};

// Horizontal squared distance between a query and a stored point; the cell
// pruning keeps squared differences on every axis, z included.
template <class DataSource>
struct HorizontalL2Adaptor
{
    using ElementType = float;
    using DistanceType = float;

    const DataSource &data_source;

    explicit HorizontalL2Adaptor(const DataSource &source)
        : data_source(source)
    {
    }

    DistanceType evalMetric(const float *a, std::size_t b, std::size_t) const
    {
        const float dx = a[0] - data_source.kdtree_get_pt(b, 0);
        const float dy = a[1] - data_source.kdtree_get_pt(b, 1);
        return dx * dx + dy * dy;
    }
    template <typename U, typename V>
    DistanceType accum_dist(const U a, const V b, std::size_t) const
    {
        return (a - b) * (a - b);
    }
};

using CloudTree3d = nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<float, CloudPointsAdaptor>,
                                                        CloudPointsAdaptor, 3, std::size_t>;
using HorizontalTree3d =
    nanoflann::KDTreeSingleIndexAdaptor<HorizontalL2Adaptor<CloudPointsAdaptor>, CloudPointsAdaptor, 3, std::size_t>;

// Leaf size of every tree of the point-cloud tools: shallow trees, whole leaves scanned.
constexpr std::size_t CloudTreeLeafSize = 1000;

// A k-nearest result set owning its buffers, made once per thread and reused:
// distances ascending, an equal distance after the earlier ones, the worst
// dropped when full. Capacity must be positive.
template <typename DistanceType, typename IndexType>
class DynamicResultSet
{
public:
    explicit DynamicResultSet(std::size_t capacity)
        : mIndices(capacity)
        , mDistances(capacity)
    {
    }

    // Empties the set before a query.
    void init()
    {
        mCount = 0;
        mDistances.back() = std::numeric_limits<DistanceType>::max();
    }
    std::size_t size() const { return mCount; }
    bool full() const { return mCount == mIndices.size(); }
    DistanceType worstDist() const { return mDistances.back(); }
    IndexType index(std::size_t i) const { return mIndices[i]; }
    DistanceType distance(std::size_t i) const { return mDistances[i]; }

    bool addPoint(DistanceType distance, IndexType index)
    {
        const std::size_t capacity = mIndices.size();
        std::size_t i = mCount;
        for (; i > 0 && mDistances[i - 1] > distance; --i) {
            if (i < capacity) {
                mDistances[i] = mDistances[i - 1];
                mIndices[i] = mIndices[i - 1];
            }
        }
        if (i < capacity) {
            mDistances[i] = distance;
            mIndices[i] = index;
        }
        if (mCount < capacity)
            ++mCount;
        return true;
    }

private:
    std::vector<IndexType> mIndices;
    std::vector<DistanceType> mDistances;
    std::size_t mCount = 0;
};

} // namespace korvenda::dense
