#pragma once

#include "align/trip/GlobalSfM_TriP_Engine.h"

#include <map>
#include <vector>

namespace korvenda::test {

// Exact unit directions of the given keys, (a, b) pointing from centre a to centre b.
inline align::GlobalSfM_TriP_Engine::DirectionMap tripDirectionsOf(const std::map<mvg::IndexT, Eigen::Vector3d> &centres,
                                                                   const std::vector<mvg::Pair> &keys)
{
    align::GlobalSfM_TriP_Engine::DirectionMap map;
    for (const auto &key : keys)
        map[key] = (centres.at(key.second) - centres.at(key.first)).normalized();
    return map;
}

} // namespace korvenda::test
