#pragma once

#include <cstdint>

#include <Eigen/Core>

// Replaces every cell at least radius cells away from the border that is not
// noData by the median (the upper middle value for an even count) of the
// values of its (2 radius + 1)^2 window that are not noData. Medians read the
// unfiltered grid. Radius 0, or a window larger than the grid, changes
// nothing; NaN cells stay and take no part. Single-threaded; throws
// std::bad_alloc with the grid unchanged.
void medianFilter(Eigen::Ref<Eigen::ArrayXXd> grid, std::uint32_t radius, double noData);
