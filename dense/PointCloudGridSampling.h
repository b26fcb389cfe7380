#pragma once

#include "model/HolmvarenPointCloud.h"

#include <optional>
#include <set>

namespace Approximator {
class Proxy;
}

// Generates a regular horizontal grid of points over the selected points of a
// cloud (all points of the allowed classes when none is selected and the
// fall-back is on). Nodes lie on the multiples of the spacing in world X and
// Y; a node that has source points within the radius (in X and Y) yields one
// point: at the node with their mean height and colour, or a copy of the
// lowest of them. The node row and column nearest the maximum are not
// generated. Settings only; run does not change the object.
class PointCloudGridSampling
{
public:
    using Classes = std::optional<std::set<HolmvarenPointCloud::Code>>;

    // The source cloud is not owned and must outlive run.
    void setPointCloud(HolmvarenPointCloud *cloud) { mCloud = cloud; }
    HolmvarenPointCloud *pointCloud() const { return mCloud; }
    // Grid spacing in the cloud's units; 5 by default. Throws
    // std::invalid_argument unless positive and finite.
    void setGridCellSize(double spacing);
    double gridCellSize() const { return mSpacing; }
    // Horizontal search radius; 0.15 by default. Throws std::invalid_argument
    // when negative or not finite.
    void setInterpolationRadius(double radius);
    double interpolationRadius() const { return mRadius; }
    // Copies the lowest found point instead of averaging; off by default.
    void setLowestPointSelection(bool lowest) { mLowest = lowest; }
    bool lowestPointSelection() const { return mLowest; }
    // Uses the allowed classes' points when no selected point qualifies; on by default.
    void setFallbackToAllPoints(bool fallback) { mFallback = fallback; }
    bool fallbackToAllPoints() const { return mFallback; }
    // Absent lets every class through.
    void setClasses(const Classes &classes) { mClasses = classes; }
    const Classes &classes() const { return mClasses; }

    // Returns a new cloud with the source's name and origin holding the
    // generated points in node order (row, then column); alpha 255, class 0,
    // not selected. Steps a stepper of one unit per node. Throws
    // std::runtime_error without a cloud, std::invalid_argument for node
    // ranges beyond 32 bits, and the stop error.
    HolmvarenPointCloud::Ptr run(Approximator::Proxy &progress) const;

private:
    HolmvarenPointCloud *mCloud = nullptr;
    double mSpacing = 5.0;
    double mRadius = 0.15;
    bool mLowest = false;
    bool mFallback = true;
    Classes mClasses;
};
