#pragma once

#include <map>
#include <vector>

namespace cad {

// CAD elements by kind and index in the CAD data's list of that kind:
// 1 lines, 2 measurements, 3 points, 4 circles, 5 arcs. The operations below
// keep a kind present only with at least one index, each index once per kind,
// and the indices in the order they were added; so empty() means no element.
using ElementIndexMap = std::map<int, std::vector<int>>;

// Returns true when the map holds exactly one index in all kinds together.
bool isSingleElement(const ElementIndexMap &elements);
// Returns the indices of kind; for an absent kind a shared empty vector. The
// reference stays valid while the map is not changed.
const std::vector<int> &selectedIndicesOfKind(const ElementIndexMap &elements, int kind);
// Appends index to kind's indices unless they already hold it.
void insertElement(ElementIndexMap &elements, int kind, int index);
// Leaves only index of kind in the map.
void selectOnlyElement(ElementIndexMap &elements, int kind, int index);
// Removes index from kind, keeping the order of the rest, and the kind when
// it was its last index; does nothing when kind or index is absent.
void removeElement(ElementIndexMap &elements, int kind, int index);

} // namespace cad
