#pragma once

#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

// The face label of a face, and the label of a patch, that no view textures.
constexpr std::uint16_t NoViewLabel = 0xFFFF;

// An unordered pair of indices, stored as (smaller, larger); ordered
// lexicographically. Pairs two faces (adjacency) or two vertices (an edge).
template <typename T>
struct UndirectedEdge
{
    UndirectedEdge() = default;
    UndirectedEdge(T a, T b) : first(std::min(a, b)), second(std::max(a, b)) {}

    T first{};
    T second{};

    friend bool operator<(const UndirectedEdge &a, const UndirectedEdge &b)
    {
        return a.first < b.first || (a.first == b.first && a.second < b.second);
    }
    friend bool operator==(const UndirectedEdge &a, const UndirectedEdge &b)
    {
        return a.first == b.first && a.second == b.second;
    }
    friend bool operator!=(const UndirectedEdge &a, const UndirectedEdge &b) { return !(a == b); }
};

// Edge-connected faces textured from one view (or by none: NoViewLabel).
struct Patch
{
    std::uint16_t label = NoViewLabel;
    // Triangle indices, ascending.
    std::vector<std::uint32_t> faces;
    // Vertex edges used by exactly one face of the patch, ascending.
    std::vector<UndirectedEdge<unsigned int>> borderEdges;
    // Positions in the patch list of the patches that share an edge with this
    // one, where both have a view and the views differ.
    std::set<std::uint64_t> neighbours;
};
