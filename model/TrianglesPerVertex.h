#pragma once

#include <cstdint>
#include <vector>

class HolmvarenMesh;

// Vertex-to-triangle adjacency of a mesh in compressed rows: the triangles of
// vertex v are triangleIndices[offsets[v], offsets[v + 1]), ascending; a
// triangle naming a vertex twice appears twice in its row. A snapshot: later
// changes of the mesh are not reflected. Read-only after construction, so
// any number of threads may read it.
struct TrianglesPerVertex
{
    // Builds the rows of the mesh's live vertices. Throws std::runtime_error
    // when the counts do not fit 32-bit rows (see checkWidths).
    explicit TrianglesPerVertex(const HolmvarenMesh &mesh);

    // Throws std::runtime_error "invalid mesh, has more than 4 billion
    // vertices" above 4,294,967,295 vertices and "invalid mesh, has more than
    // 4/3 billion triangles" above 1,431,655,765 triangles.
    static void checkWidths(std::uint64_t vertexCount, std::uint64_t triangleCount);

    // The number of triangle corners at vertex v.
    std::uint32_t rowSize(std::uint32_t v) const { return offsets[v + 1] - offsets[v]; }

    // Vertex count + 1 entries; offsets[0] = 0, the last = 3 x triangle count.
    std::vector<std::uint32_t> offsets;
    // 3 x triangle count triangle indices grouped by vertex.
    std::vector<std::uint32_t> triangleIndices;
};
