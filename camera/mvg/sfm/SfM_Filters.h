#pragma once

#include "camera/mvg/Types.h"
#include "camera/mvg/matching/IndMatch.h"
#include "camera/mvg/sfm/SfM_Data.h"

#include <set>

namespace mvg::sfm {

// Returns the ids of the views whose intrinsic and pose are both defined and in the scene.
std::set<IndexT> Get_Valid_Views(const SfM_Data &scene);

// Keeps in matches only the pairs whose two view ids are both in viewIds.
void KeepOnlyReferencedElement(const std::set<IndexT> &viewIds, matching::PairWiseMatches &matches);

} // namespace mvg::sfm
