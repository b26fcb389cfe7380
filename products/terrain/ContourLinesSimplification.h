#pragma once

#include <cstdint>

// Settings of the simplification of contour lines: corner-cutting passes,
// then thinning in plan with a tolerance relative to the equidistance.
struct ContourLinesSimplification
{
public:
    std::uint64_t smoothingIterations() const { return mSmoothingIterations; }
    void setSmoothingIterations(std::uint64_t passes) { mSmoothingIterations = passes; }
    double toleranceFactor() const { return mToleranceFactor; }
    void setToleranceFactor(double factor) { mToleranceFactor = factor; }

private:
    // Corner-cutting passes over every polyline.
    std::uint64_t mSmoothingIterations = 3;
    // Thinning tolerance as a fraction of the equidistance.
    double mToleranceFactor = 0.05;
};
