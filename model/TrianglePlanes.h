#pragma once

#include "model/PointXYZRGBL.h"
#include "model/cad/Triangle2D.h"

#include <array>
#include <cstddef>
#include <vector>

#include <QPainterPath>
#include <QPolygonF>

class HolmvarenMesh;

// The linear model of a mesh triangle: four planes a x + b y + c z + d = 0
// (height, red, green, blue as functions of plan x and y), so that pieces
// cut from the triangle lie exactly in its plane and carry interpolated colours.
struct TrianglePlanes
{
    using Plane = std::array<double, 4>;
    enum Index { Height = 0, Red = 1, Green = 2, Blue = 3 };
    std::array<Plane, 4> planes{};
};

namespace TrianglePieces {
// Three corners of a lifted piece (kept apart from the plain corner triangle of camera/).
struct Triangle3D
{
    std::array<PointXYZRGBL, 3> corners;
};
} // namespace TrianglePieces

// The planes through the three corners (x, y, z) and (x, y, channel / 255).
TrianglePlanes trianglePlanes(const PointXYZRGBL &a, const PointXYZRGBL &b, const PointXYZRGBL &c);
// The planes of the mesh's triangle i (its stored vertex order).
TrianglePlanes trianglePlanes(const HolmvarenMesh &mesh, std::size_t i);

// Writes x, y, z, red, green and blue of point at (x, y); other fields stay.
// Colours: 255 x the plane value truncated, clamped to 0..255, NaN gives 0.
// False when the height is not finite (a vertical triangle).
bool evaluate(const TrianglePlanes &planes, double x, double y, PointXYZRGBL &point);
// Evaluates the corners a, b, c in order; at the first failure x, y and z of
// all three become 0. Returns whether all succeeded.
bool evaluate(const TrianglePlanes &planes, const Geometry::Common::Triangle2D &corners,
              TrianglePieces::Triangle3D &out);

// Appends the triangles of a closed polygon: one (its first three points)
// for a closed polygon of four points; otherwise the constrained Delaunay
// triangles whose centroid the polygon contains (odd-even). Open polygons
// and those of three points or fewer give nothing.
void triangulatePolygon(const QPolygonF &polygon, std::vector<Geometry::Common::Triangle2D> &out);

// The pieces of the triangle (plan corners 0, 1, 2) inside region, both in
// one x/y frame: new default points evaluated on the triangle's planes, in
// the triangulation's order. QPainterPath caches its bounds on first use, so
// threads calling this at once each need their own (detached) region.
std::vector<TrianglePieces::Triangle3D> clipTriangleToRegion(const TrianglePieces::Triangle3D &triangle,
                                                             const QPainterPath &region);
