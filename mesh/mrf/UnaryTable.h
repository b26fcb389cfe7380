#pragma once

#include "mesh/mrf/LabelSet.h"

#include <stdexcept>
#include <vector>

namespace mrf {

// The data costs of one node: one cost per entry of its label set.
template <typename COSTTYPE, unsigned int SIMDWIDTH>
class UnaryTable
{
public:
    UnaryTable(luint_t node, const LabelSet<COSTTYPE, SIMDWIDTH> *label_set) : mNode(node), mLabelSet(label_set) {}

    // Throws std::invalid_argument when the count differs from the node's label set.
    void set_costs(const std::vector<COSTTYPE> &costs)
    {
        if (costs.size() != mLabelSet->label_set_size(mNode))
            throw std::invalid_argument("UnaryTable::set_costs: one cost per label expected");
        mCosts = costs;
    }

    luint_t node() const { return mNode; }
    COSTTYPE cost(luint_t offset) const { return mCosts[offset]; }
    const std::vector<COSTTYPE> &costs() const { return mCosts; }

private:
    luint_t mNode;
    const LabelSet<COSTTYPE, SIMDWIDTH> *mLabelSet;
    std::vector<COSTTYPE> mCosts;
};

} // namespace mrf
