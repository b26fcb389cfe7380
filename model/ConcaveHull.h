#pragma once

#include <cstddef>
#include <vector>

#include <Eigen/Core>

namespace Geometry::Hull {

// A plan point in single precision.
struct Point
{
    float x = 0.0f;
    float y = 0.0f;
};

// The convex hull by gift wrapping from point 0, as a chain of point indices
// running clockwise with y up (first index not repeated). Collinear points
// between hull corners are left out.
template <typename P>
std::vector<std::size_t> calculateConvex(const std::vector<P> &points);

// The concave hull as a closed chain of point indices (first not repeated):
// the convex hull dug inwards, longest edge first, through the point that
// makes the smallest largest base angle (ties: smaller side ratio, then
// smaller index), until edges are no longer than lengthFactor times the
// convex chain's length. A chain that cannot be closed falls back to the
// convex hull. The candidate search runs on TBB; the result does not depend
// on the thread count.
template <typename P>
std::vector<std::size_t> calculateConcave(const std::vector<P> &points, double lengthFactor);

// Marks, per cell (r, c) of a rows x cols grid, whether the point (c, r)
// lies inside the closed integer polygon by the odd-even rule of Qt's
// QPolygon::containsPoint (horizontal edges ignored, an edge counts on the
// rows [lower y, upper y) where its x at that row, in floating point, is at
// most c). Rows run on TBB.
Eigen::Array<bool, Eigen::Dynamic, Eigen::Dynamic> insidePolygon(const std::vector<Eigen::Vector2i> &polygon,
                                                                 Eigen::Index rows, Eigen::Index cols);

extern template std::vector<std::size_t> calculateConvex<Point>(const std::vector<Point> &points);
extern template std::vector<std::size_t> calculateConcave<Point>(const std::vector<Point> &points,
                                                                 double lengthFactor);

} // namespace Geometry::Hull
