#pragma once

#include "model/HolmvarenPointCloud.h"

#include <Eigen/Core>

#include <cstdint>
#include <vector>

namespace korvenda::test {

// A cloud of the given local positions, opaque black, class 0, all live.
HolmvarenPointCloud::Ptr cloudOf(const std::vector<Eigen::Vector3f> &positions);

// n positions uniform in [0, 1)^2 x {0} from a fixed seed.
std::vector<Eigen::Vector3f> flatSquare(std::size_t n, std::uint32_t seed);

// The normals of the live points.
std::vector<Eigen::Vector3f> normalsOf(const HolmvarenPointCloud &cloud);

} // namespace korvenda::test
