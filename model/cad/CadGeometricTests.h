#pragma once

#include "model/cad/Triangle2D.h"

#include <Eigen/Core>

namespace CadUtils {

using Geometry::Common::Triangle2D;

// Axis-aligned box: minimum corner, then maximum corner.
struct Box
{
    Eigen::Vector3d minimum;
    Eigen::Vector3d maximum;
};

// A ray as the callers build it; the functions never recompute the reciprocal
// direction or the sign flags.
struct Ray
{
    Eigen::Vector3d origin;
    // Unit length.
    Eigen::Vector3d direction;
    // 1 / direction per component (+-infinity for a zero component).
    Eigen::Vector3d inverseDirection;
    // 1 where the reciprocal component is negative, else 0.
    int sign[3];
};

// Returns a ray with its reciprocal direction and sign flags filled in.
Ray makeRay(const Eigen::Vector3d &origin, const Eigen::Vector3d &direction);

// Returns whether the triangles overlap; touching counts. Either orientation.
bool trianglesOverlap2D(const Triangle2D &t1, const Triangle2D &t2);
// The same for two counter-clockwise triangles.
bool ccwTrianglesOverlap(const Triangle2D &t1, const Triangle2D &t2);
Box boxFromCorners(const Eigen::Vector3d &minimum, const Eigen::Vector3d &maximum);
// Slab test. entry and exit are distances along the ray, NaN when not set
// (no entry for an origin inside the box).
bool rayBoxIntersection(const Box &box, const Ray &ray, double &entry, double &exit);
// As the slab test, but an origin inside the box gets a negative entry (where the line enters behind it).
bool lineBoxIntersection(const Box &box, const Ray &ray, double &entry, double &exit);
// Returns the closest points of the lines (point, direction); for near-parallel
// lines the point of A at parameter 1 and its counterpart on B.
void closestPointsOfLines(const Eigen::Vector3d &pointA, const Eigen::Vector3d &directionA,
                          const Eigen::Vector3d &pointB, const Eigen::Vector3d &directionB, Eigen::Vector3d &onA,
                          Eigen::Vector3d &onB);
// Returns the number of chords (at least 16) that keep within deviation of the circle.
int circleSegmentCount(float radius, float deviation);
double circleCircumference(double radius);

} // namespace CadUtils
