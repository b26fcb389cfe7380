#pragma once

#include "camera/mvg/Types.h"
#include "camera/mvg/matching/IndMatch.h"

namespace mvg::sfm {

// The pairwise matches of a set of views, by ordered view pair. Filled once, then read from any
// number of threads without locks.
struct Matches_Provider
{
    matching::PairWiseMatches pairWise_matches_;

    virtual ~Matches_Provider() = default;

    // Returns the view pairs that have an entry.
    Pair_Set getPairs() const { return matching::getPairs(pairWise_matches_); }
};

} // namespace mvg::sfm
