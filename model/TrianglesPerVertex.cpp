#include "model/TrianglesPerVertex.h"

#include "model/HolmvarenMesh.h"

#include <stdexcept>

void TrianglesPerVertex::checkWidths(std::uint64_t vertexCount, std::uint64_t triangleCount)
{
    if (vertexCount > 4294967295ull)
        throw std::runtime_error("invalid mesh, has more than 4 billion vertices");
    if (triangleCount > 1431655765ull)
        throw std::runtime_error("invalid mesh, has more than 4/3 billion triangles");
}

TrianglesPerVertex::TrianglesPerVertex(const HolmvarenMesh &mesh)
{
    const std::size_t n = mesh.size();
    const std::vector<HolmvarenMesh::Triangle> &triangles = mesh.triangles();
    checkWidths(n, triangles.size());
    // Counting sort: counts, exclusive prefix sum, fill (which turns starts into
    // ends), then one shift back to starts.
    offsets.assign(n + 1, 0);
    for (const HolmvarenMesh::Triangle &t : triangles)
        for (std::uint32_t c : t)
            ++offsets[c];
    std::uint32_t sum = 0;
    for (std::uint32_t &offset : offsets) {
        const std::uint32_t count = offset;
        offset = sum;
        sum += count;
    }
    triangleIndices.resize(triangles.size() * 3);
    for (std::size_t t = 0; t < triangles.size(); ++t)
        for (std::uint32_t c : triangles[t])
            triangleIndices[offsets[c]++] = std::uint32_t(t);
    for (std::size_t v = n; v > 0; --v)
        offsets[v] = offsets[v - 1];
    offsets[0] = 0;
}
