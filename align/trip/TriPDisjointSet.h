#pragma once

#include <vector>

namespace align::trip_detail {

// Root of v in a disjoint-set forest; every node on the path is pointed at the root afterwards.
inline int FindRootCompressing(std::vector<int> &parent, int v)
{
    int root = v;
    while (parent[root] != root)
        root = parent[root];
    while (parent[v] != root) {
        const int next = parent[v];
        parent[v] = root;
        v = next;
    }
    return root;
}

} // namespace align::trip_detail
