#pragma once

#include "model/PointXYZRGBL.h"
#include "model/algorithms/delaunay/Triangulator.h"

#include <cstddef>
#include <set>
#include <utility>
#include <vector>

class HolmvarenGeometryData;

// The TIN input of chosen CAD layers for the constrained Delaunay
// triangulation: the collector's points as opaque mesh records in key order
// and its segments as constraint edges.
class DelaunayPointProvider : public algorithms::delaunay::PointProvider2dInterface<float>
{
public:
    DelaunayPointProvider(const HolmvarenGeometryData &drawing, const std::set<int> &layers);

    std::size_t pointCount() const override { return mPoints.size(); }
    // Throws std::out_of_range for i >= pointCount().
    const float *point(std::size_t i) const override { return &mPoints.at(i).x; }
    std::size_t edgeCount() const override { return mSegments.size(); }
    // Throws std::out_of_range for i >= edgeCount().
    std::pair<std::size_t, std::size_t> edge(std::size_t i) const override { return mSegments.at(i); }

    const std::vector<PointXYZRGBL> &points() const { return mPoints; }

private:
    std::vector<PointXYZRGBL> mPoints;
    std::vector<std::pair<std::size_t, std::size_t>> mSegments;
};
