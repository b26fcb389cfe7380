#pragma once

#include "nurvo/fusion/AdaptiveVoxelData.h"
#include "nurvo/fusion/MortonCode.h"
#include "nurvo/fusion/VoxelDataTGV.h"

#include <cstdint>
#include <vector>

// A stored cell of a pruned octree part: its key and its 4-byte scale value.
struct PrunedCell {
  MortonCode code;
  float scale = 0.0f;
};

// Appends to `out` the leaves that tile `root`: the stored cells of the sorted range
// [first, last) plus gap cells (zero payload, zero scale, empty slots) no coarser than
// `minLevel` and no finer than needed, in key order. Returns the first cell not consumed:
// `last`, or a cell the walk cannot place (a repeat, a descendant of a consumed cell, or a cell
// outside `root`), after which the rest of `root` is filled with gap cells.
const PrunedCell* completePrunedSubtree(const PrunedCell* first, const PrunedCell* last,
                                        std::vector<AdaptiveVoxelData<VoxelDataTGV>>& out, const MortonCode& root,
                                        std::uint8_t minLevel);
