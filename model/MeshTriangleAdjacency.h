#pragma once

#include "model/TrianglesPerVertex.h"

#include <cstdint>
#include <functional>
#include <set>
#include <vector>

class HolmvarenMesh;

// The vertex-to-triangle rows of a mesh beside the mesh, with the
// topological queries of the cleanup and the volume tools. The mesh is not
// owned; it must outlive the adjacency and keep its vertices and triangles
// while queries run. Queries are const and may run on several threads.
class MeshTriangleAdjacency
{
public:
    // Decides which vertices may belong to a connected group; must be set.
    using VertexFilter = std::function<bool(std::uint32_t)>;

    // Throws the width errors of TrianglesPerVertex.
    explicit MeshTriangleAdjacency(const HolmvarenMesh *mesh);

    const HolmvarenMesh *mesh() const { return mMesh; }
    const TrianglesPerVertex &trianglesPerVertex() const { return mTrianglesPerVertex; }

    // The connected groups of accepted vertices (two are connected through a
    // chain of accepted vertices sharing triangles), in the order of their
    // smallest seed, each ascending. The filter runs on the calling thread,
    // at most once per vertex reached; a rejected vertex ends the walk there.
    std::vector<std::set<std::uint32_t>> connectedVertexSets(const VertexFilter &filter) const;
    // The same groups, each in breadth-first visiting order.
    std::vector<std::vector<std::uint32_t>> connectedVertexLists(const VertexFilter &filter) const;
    // True when the triangles touching the vertices use every edge at least
    // twice; no triangle means not closed.
    bool isClosed(const std::vector<std::uint32_t> &vertices) const;
    // The signed volume enclosed by the triangles touching the vertices,
    // positive for an outward, counter-clockwise closed surface; 0 for none.
    double enclosedVolume(const std::vector<std::uint32_t> &vertices) const;
    // True for a non-empty list whose enclosed volume is at most 1e-8.
    bool hasNoVolume(const std::vector<std::uint32_t> &vertices) const;

private:
    // The distinct triangles with a corner among the vertices, ascending.
    std::vector<std::uint32_t> touchingTriangles(const std::vector<std::uint32_t> &vertices) const;

    const HolmvarenMesh *mMesh;
    TrianglesPerVertex mTrianglesPerVertex;
};
