#pragma once

#include "nurvo/fusion/MortonCode.h"
#include "nurvo/fusion/StaticVector.h"

#include <cstdint>
#include <utility>

// The sides of a treetop I that face a treetop K, as (entry, kind) pairs of the neighbour
// offset lists, for the kinds from firstKind (0 corners, 1 edges, 2 faces) up to faces.
using TreetopSides = StaticVector<std::pair<std::uint8_t, std::uint8_t>, 9>;
TreetopSides treetopSides(const MortonCode& k, const MortonCode& i, int firstKind);

// Whether a cell X of treetop I touches treetop K across one of the listed sides.
class TouchesTreetop {
 public:
  TouchesTreetop(const MortonCode& key, const TreetopSides& sides) : mKey(key), mSides(sides) {}
  bool operator()(const MortonCode& x) const;

 private:
  MortonCode mKey;
  TreetopSides mSides;
};
