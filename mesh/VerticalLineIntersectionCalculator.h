#pragma once

#include "mesh/LineIntersectionCalculator.h"
#include "model/Abstract2DRayIntersectionCalculator.h"

// The surface point on the vertical through a plan position: the lowest one above height 0,
// else the highest one below. Does not own the surface calculator, which must outlive it.
template<typename T>
class VerticalLineIntersectionCalculator : public Abstract2DRayIntersectionCalculator<T>
{
public:
    using Vector2 = typename Abstract2DRayIntersectionCalculator<T>::Vector2;
    using Vector3 = typename Abstract2DRayIntersectionCalculator<T>::Vector3;

    explicit VerticalLineIntersectionCalculator(const AbstractRayIntersectionCalculator<T> *surface) : mLine(surface) {}

    bool intersect(const Vector2 &position, Vector3 *hit) const override
    {
        return mLine.intersect(Vector3(position.x(), position.y(), T(0)), Vector3(T(0), T(0), T(1)), hit);
    }

private:
    LineIntersectionCalculator<T> mLine;
};
