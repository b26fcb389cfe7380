#pragma once

#include "mesh/mrf/Graph.h"

#include <vector>

namespace mrf {

// The admissible labels of every node, in the order the node's costs use.
template <typename COSTTYPE, unsigned int SIMDWIDTH>
class LabelSet
{
public:
    // compress is carried for the interface; the sets are stored as given.
    LabelSet(luint_t num_nodes, bool compress) : mLabels(num_nodes), mCompress(compress) {}

    void set_label_set_for_node(luint_t node, const std::vector<_iv_st> &labels) { mLabels.at(node) = labels; }

    luint_t num_nodes() const { return mLabels.size(); }
    luint_t label_set_size(luint_t node) const { return mLabels[node].size(); }
    _iv_st label_from_offset(luint_t node, luint_t offset) const { return mLabels[node][offset]; }
    const std::vector<_iv_st> &label_set(luint_t node) const { return mLabels[node]; }
    bool compressed() const { return mCompress; }

private:
    std::vector<std::vector<_iv_st>> mLabels;
    bool mCompress;
};

} // namespace mrf
