#pragma once

#include "mesh/mrf/Graph.h"

#include <iosfwd>

namespace mrf {

enum TreeSampler
{
    OPTIMISTIC_TREE_SAMPLER,
    LOCK_FREE_TREE_SAMPLER,
};

// The option record of an optimisation. The solver is an alpha-expansion;
// these settings (of a multilevel, spanning-tree and acyclic solver) are
// carried and written to the log, and do not change its result.
struct mapMAP_control
{
    bool use_multilevel = true;
    bool use_spanning_tree = true;
    bool use_acyclic = true;
    luint_t spanning_tree_multilevel_after_n_iterations = 5;
    bool force_acyclic = true;
    luint_t min_acyclic_iterations = 5;
    bool relax_acyclic_maximal = true;
    TreeSampler tree_algorithm = LOCK_FREE_TREE_SAMPLER;
    bool sample_deterministic = false;
    luint_t initial_seed = 548923723;
};

std::ostream &operator<<(std::ostream &stream, const mapMAP_control &control);

} // namespace mrf
