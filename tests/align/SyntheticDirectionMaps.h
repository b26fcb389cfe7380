#pragma once

#include "camera/mvg/Types.h"

#include <Eigen/Core>

#include <cstdint>
#include <map>
#include <set>

namespace korvenda::test {

struct DirectionMapOptions
{
    int poses = 100;              // number of camera centres
    int neighbours = 6;           // each pose is joined to this many nearest poses (the union is kept)
    double noiseDeg = 0.0;        // angular noise of every inlier direction (normal, this sigma)
    double outlierFraction = 0.0; // share of edges whose direction is replaced by a random one
    bool canonicalKeys = true;    // keys (smaller id, larger id); else a random half is reversed
    std::uint32_t seed = 1;
};

// A random geometric graph of camera centres (uniform in 100 x 100 x 20, ids 10 + 3 i) with the
// unit directions of its edges, key (a, b) pointing from a to b.
struct DirectionMap
{
    std::map<mvg::IndexT, Eigen::Vector3d> centres;
    std::map<mvg::Pair, Eigen::Vector3d> directions;
    std::map<mvg::Pair, double> errorDeg; // angle between each stored direction and the truth
    double spacing = 0.0;                 // mean distance of a pose to its nearest neighbour
};

DirectionMap makeDirectionMap(const DirectionMapOptions &options);

// Matched world-frame bearings of points seen from centres c1 and c2 (identity rotations), with
// angular noise; an outlier gets a random second bearing. Points lie around the midpoint,
// 'depth' times the baseline away.
struct RayPairs
{
    Eigen::Matrix3Xd first;
    Eigen::Matrix3Xd second;
};
RayPairs makeRayPairs(const Eigen::Vector3d &c1, const Eigen::Vector3d &c2, int count, double depth,
                      double noiseDeg, double outlierFraction, std::uint32_t seed);

// Largest distance between the located centres and the truth after the best similarity
// (translation and scale, no rotation) of the located ones, divided by the spacing; also the median.
struct PlacementError
{
    double max = 0.0;
    double median = 0.0;
};
PlacementError placementError(const std::map<mvg::IndexT, Eigen::Vector3d> &truth,
                              const std::map<mvg::IndexT, Eigen::Vector3d> &located, double spacing);

} // namespace korvenda::test
