#pragma once

#include "mesh/mrf/Graph.h"

namespace mrf {

// The Potts smoothness cost: 0 for equal labels, c for different ones.
template <typename COSTTYPE, unsigned int SIMDWIDTH>
class PairwisePotts
{
public:
    explicit PairwisePotts(COSTTYPE c) : mCost(c) {}

    COSTTYPE get_pairwise(_iv_st label_a, _iv_st label_b) const { return label_a == label_b ? COSTTYPE(0) : mCost; }
    COSTTYPE constant() const { return mCost; }

private:
    COSTTYPE mCost;
};

} // namespace mrf
