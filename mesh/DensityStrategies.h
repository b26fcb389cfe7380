#pragma once

#include <cstdint>

// How many points a triangle receives when a mesh is sampled into a cloud.
class AbstractDensityStrategy
{
public:
    virtual ~AbstractDensityStrategy() = default;
    // Returns the expected number of points (not rounded) for a triangle of the given area,
    // in a mesh of totalArea over triangleCount triangles.
    virtual float pointCount(float area, float totalArea, std::uint64_t triangleCount) const = 0;
};

// A fixed number of points per square unit of the mesh's local coordinates.
class PointsPerSquareMeterStrategy : public AbstractDensityStrategy
{
public:
    explicit PointsPerSquareMeterStrategy(std::uint64_t pointsPerSquareMeter) : mDensity(pointsPerSquareMeter) {}
    float pointCount(float area, float totalArea, std::uint64_t triangleCount) const override;

private:
    std::uint64_t mDensity;
};

// pointsPerTriangle times the triangle count in all, spread by area.
class PointsPerTriangleStrategy : public AbstractDensityStrategy
{
public:
    explicit PointsPerTriangleStrategy(std::uint64_t pointsPerTriangle) : mPointsPerTriangle(pointsPerTriangle) {}
    float pointCount(float area, float totalArea, std::uint64_t triangleCount) const override;

private:
    std::uint64_t mPointsPerTriangle;
};
