#pragma once

#include "model/algorithms/earclip/PointProviders.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace algorithms::earclip {

// Cuts ears off a checked section list: every ring becomes a circular linked list, holes are
// spliced into the outer ring (at a shared vertex or through a bridge), then ears are cut in
// ring order until the polygon is used up or a whole circuit finds none. One object serves
// one run at a time and keeps nothing between runs.
class EarClipper
{
public:
    EarClipper();
    ~EarClipper();

    // Returns the corners of the triangles cut, three per triangle, in the order cut; each
    // a point index into the concatenation of the sections.
    std::vector<std::size_t> run(const SectionList &sections);

    // Rings of more than this many points use a spatial index in the ear test; it never
    // changes the result (0 turns the index on for every ring, SIZE_MAX off).
    void setIndexThreshold(std::size_t points) { mIndexThreshold = points; }

    struct Node;

private:
    struct Private;
    std::unique_ptr<Private> d;
    std::size_t mIndexThreshold = 80;
};

} // namespace algorithms::earclip
