#include "mesh/DensityStrategies.h"

float PointsPerSquareMeterStrategy::pointCount(float area, float, std::uint64_t) const
{
    return float(mDensity) * area;
}

float PointsPerTriangleStrategy::pointCount(float area, float totalArea, std::uint64_t triangleCount) const
{
    return area / totalArea * float(triangleCount) * float(mPointsPerTriangle);
}
