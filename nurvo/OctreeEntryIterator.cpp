#include "nurvo/OctreeEntryIterator.h"

namespace nurvo::fusion {

OctreeEntryIterator OctreeEntryIterator::begin(const Octree &tree)
{
    OctreeEntryIterator it;
    it.tree = &tree;
    it.node = tree.nodes.begin();
    it.settle();
    return it;
}

OctreeEntryIterator OctreeEntryIterator::end(const Octree &tree)
{
    OctreeEntryIterator it;
    it.tree = &tree;
    it.node = tree.nodes.end();
    return it;
}

void OctreeEntryIterator::settle()
{
    while (node != tree->nodes.end() && node->second.items.empty())
        ++node;
    valid = node != tree->nodes.end();
    entry = valid ? node->second.items.data() : nullptr;
}

OctreeEntryIterator &OctreeEntryIterator::operator++()
{
    if (!valid)
        return *this;
    ++entry;
    if (entry != node->second.items.data() + node->second.items.size())
        return *this;
    ++node;
    settle();
    return *this;
}

OctreeEntryIterator OctreeEntryIterator::operator++(int)
{
    OctreeEntryIterator before = *this;
    ++*this;
    return before;
}

bool OctreeEntryIterator::operator==(const OctreeEntryIterator &other) const
{
    return node == other.node && valid == other.valid && (!valid || entry == other.entry);
}

} // namespace nurvo::fusion
