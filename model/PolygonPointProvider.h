#pragma once

#include "model/algorithms/delaunay/Triangulator.h"

#include <array>
#include <cstddef>
#include <utility>
#include <vector>

#include <QPolygonF>

// The input of the constrained Delaunay triangulation made from a polygon:
// distinct points (equal in single precision counts as equal) and its sides
// as constraint segments, split wherever a side passes through a point or
// crosses another side. Built in one go, then only read. Construction is
// quadratic in the number of corners.
class PolygonPointProvider : public algorithms::delaunay::PointProvider2dInterface<double>
{
public:
    using Point = std::array<double, 2>;

    // An open polygon is closed implicitly.
    explicit PolygonPointProvider(const QPolygonF &polygon);

    std::size_t pointCount() const override { return mPoints.size(); }
    // Throws std::out_of_range for i >= pointCount().
    const double *point(std::size_t i) const override { return mPoints.at(i).data(); }
    std::size_t edgeCount() const override { return mEdges.size(); }
    // Throws std::out_of_range for i >= edgeCount().
    std::pair<std::size_t, std::size_t> edge(std::size_t i) const override { return mEdges.at(i); }

private:
    // Returns the number of the point equal to p, adding p (and splitting
    // the segments it lies on) when there is none.
    std::size_t addPoint(const Point &p);
    void addSegment(std::size_t s, std::size_t e);
    // True when p lies on the segment a -> b, compared in single precision.
    bool liesOn(const Point &p, const Point &a, const Point &b) const;

    std::vector<Point> mPoints;
    std::vector<std::pair<std::size_t, std::size_t>> mEdges;
    // Working list of the construction, in list order.
    std::vector<std::pair<std::size_t, std::size_t>> mSegments;
};
