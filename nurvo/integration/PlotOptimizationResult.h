#pragma once

#include "nurvo/integration/OptimizationResult.h"

#include <Eigen/Core>

#include <string>
#include <vector>

// The chart points of a history in a 1200 x 1000 image: entries spread evenly from x = 50 in steps
// of floor(1100 / (n + 1)), the largest objective at y = 100 and the smallest at y = 950; equal
// objectives give the line from (50, 500) to (1150, 500).
std::vector<Eigen::Vector2i> optimizationPlotPoints(const OptimizationResult& result);

// Draws the objective history as a grey line chart and writes it by the path's suffix (nothing
// for an unknown suffix). An empty history prints "No points to plot" and writes no file.
void plotOptimizationResult(const OptimizationResult& result, const std::string& path);
