#pragma once

#include <cstdint>
#include <limits>
#include <set>
#include <utility>
#include <vector>

namespace mvg {

// Ids of views, poses, intrinsics and landmarks.
using IndexT = uint32_t;
// The id of nothing: an unset pose or intrinsic.
static const IndexT UndefinedIndexT = std::numeric_limits<IndexT>::max();

// An ordered pair of ids; (i, j) and (j, i) are different pairs.
using Pair = std::pair<IndexT, IndexT>;
// Pairs ordered lexicographically (first id, then second).
using Pair_Set = std::set<Pair>;
using Pair_Vec = std::vector<Pair>;

} // namespace mvg
