#pragma once

#include <cstddef>
#include <vector>

namespace mrf::detail {

// cost is paid when node a keeps its label and node b takes the new one.
struct CutPair
{
    std::size_t a = 0;
    std::size_t b = 0;
    double cost = 0.0;
};

// Minimises sum keep[i] (node i keeps) or take[i] (node i takes the new
// label) plus the pair costs (all >= 0) by a Boykov-Kolmogorov max-flow.
// Returns 1 for the nodes that take the new label; a node the cut leaves
// free keeps its label.
std::vector<char> expansionCut(const std::vector<double> &keep, const std::vector<double> &take,
                               const std::vector<CutPair> &pairs);

} // namespace mrf::detail
