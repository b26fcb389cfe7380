#pragma once

#include <Eigen/Core>

// The surface point above or below a plan position. T is float or double.
template<typename T>
class Abstract2DRayIntersectionCalculator
{
public:
    using Vector2 = Eigen::Matrix<T, 2, 1>;
    using Vector3 = Eigen::Matrix<T, 3, 1>;

    virtual ~Abstract2DRayIntersectionCalculator() = default;

    // Returns whether there is surface on the vertical through (x, y); with a hit pointer
    // the surface point (x, y, z) is written there (only on true).
    virtual bool intersect(const Vector2 &position, Vector3 *hit) const = 0;
};
