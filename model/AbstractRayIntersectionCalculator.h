#pragma once

#include <Eigen/Core>

#include <limits>

// Where a ray first meets a surface, or whether it meets it at all. Queries are const and
// may run concurrently. T is float or double.
template<typename T>
class AbstractRayIntersectionCalculator
{
public:
    using Vector3 = Eigen::Matrix<T, 3, 1>;

    virtual ~AbstractRayIntersectionCalculator() = default;

    // Returns whether the surface is met at origin + t * direction with tMin <= t <= tMax.
    // With a hit pointer the nearest such point is written there (only on true); without
    // one any hit answers. origin and *hit may be the same vector.
    virtual bool intersect(const Vector3 &origin, const Vector3 &direction, Vector3 *hit, T tMin, T tMax) const = 0;

    // The same over [0, largest finite T]: never behind the origin.
    bool intersect(const Vector3 &origin, const Vector3 &direction, Vector3 *hit) const
    {
        return intersect(origin, direction, hit, T(0), std::numeric_limits<T>::max());
    }
};
