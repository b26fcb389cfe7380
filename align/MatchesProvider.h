#pragma once

#include "camera/mvg/sfm/Matches_Provider.h"

// The pairwise matches of an alignment run, copied from the driver's memory
// (no file is read).
class MatchesProvider : public mvg::sfm::Matches_Provider
{
public:
    explicit MatchesProvider(const mvg::matching::PairWiseMatches &matches) { pairWise_matches_ = matches; }
};
