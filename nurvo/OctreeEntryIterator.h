#pragma once

#include "nurvo/FusionOctree.h"

#include <cstdint>
#include <map>

namespace nurvo::fusion {

// Walks every item of every node of an Octree as one sequence: nodes in
// ascending code, items in list order, empty nodes skipped. A plain value;
// valid only while the tree is unchanged.
class OctreeEntryIterator
{
public:
    static OctreeEntryIterator begin(const Octree &tree);
    static OctreeEntryIterator end(const Octree &tree);

    OctreeEntryIterator &operator++();
    OctreeEntryIterator operator++(int);
    // The current item; meaningful only while valid.
    const std::uint64_t *operator*() const { return entry; }
    bool operator==(const OctreeEntryIterator &other) const;
    bool operator!=(const OctreeEntryIterator &other) const { return !(*this == other); }

    const Octree *tree = nullptr;
    std::map<std::uint64_t, Octree::Node>::const_iterator node;
    const std::uint64_t *entry = nullptr;
    bool valid = false;

private:
    // Moves node forward to the first node with items, from node itself.
    void settle();
};

} // namespace nurvo::fusion
