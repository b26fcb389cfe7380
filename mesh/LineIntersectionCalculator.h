#pragma once

#include "model/AbstractRayIntersectionCalculator.h"

// Intersects a whole line with a surface: forwards first, then backwards. A forward hit wins
// however far it lies. Does not own the surface calculator, which must outlive it.
template<typename T>
class LineIntersectionCalculator : public AbstractRayIntersectionCalculator<T>
{
public:
    using Vector3 = typename AbstractRayIntersectionCalculator<T>::Vector3;

    explicit LineIntersectionCalculator(const AbstractRayIntersectionCalculator<T> *surface) : mSurface(surface) {}

    using AbstractRayIntersectionCalculator<T>::intersect;
    bool intersect(const Vector3 &origin, const Vector3 &direction, Vector3 *hit, T tMin, T tMax) const override
    {
        if (mSurface->intersect(origin, direction, hit, tMin, tMax))
            return true;
        return mSurface->intersect(origin, -direction, hit, tMin, tMax);
    }

private:
    const AbstractRayIntersectionCalculator<T> *mSurface;
};
