#pragma once

#include "model/algorithms/earclip/PointProviders.h"

#include <cstddef>
#include <vector>

namespace algorithms::earclip {

using Ring = std::vector<std::size_t>;

// Turns points joined by undirected edges into rings: merges coinciding points, splits edges
// that pass through a point, walks the outer boundary of the leftmost component clockwise
// (y up) and then the remaining edges for holes. Returns the outer ring, then one-point rings
// of the points on no edge, then the holes; no ring at all when no outer ring is found.
// `points` and `indexTable` (one entry per point, the caller's index of each) come back
// reduced by the merging; ring entries are positions in them. Edges naming a point past the
// end are ignored.
std::vector<Ring> buildRings(std::vector<SectionPoint> &points, const std::vector<Edge> &edges,
                             std::vector<std::size_t> &indexTable);

} // namespace algorithms::earclip
