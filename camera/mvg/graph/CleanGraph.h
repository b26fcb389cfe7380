#pragma once

#include "camera/mvg/Types.h"

#include <set>

namespace mvg::graph {

// Returns the ids of the largest 2-edge-connected component of the graph whose
// edges are the pairs: every bridge is removed, and (i, j) and (j, i) are two
// parallel edges (so neither is a bridge). Among components of equal size the
// one holding the highest id wins; a graph of isolated ids keeps the highest id
// alone. An empty pair set gives an empty result. Always writes to standard
// output "\nCleanGraph_KeepLargestBiEdge_Nodes():: => connected Component: " with
// the number of components, then one "Connected component of size: " line per
// component in ascending order of its smallest id.
std::set<IndexT> CleanGraph_KeepLargestBiEdge_Nodes(const Pair_Set &pairs);

} // namespace mvg::graph
