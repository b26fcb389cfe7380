#include "model/MeshTriangleAdjacency.h"

#include "model/HolmvarenMesh.h"

#include <algorithm>
#include <deque>
#include <map>

#include <Eigen/Core>
#include <Eigen/Geometry>

MeshTriangleAdjacency::MeshTriangleAdjacency(const HolmvarenMesh *mesh)
    : mMesh(mesh)
    , mTrianglesPerVertex(*mesh)
{
}

std::vector<std::vector<std::uint32_t>> MeshTriangleAdjacency::connectedVertexLists(const VertexFilter &filter) const
{
    const std::vector<std::uint32_t> &offsets = mTrianglesPerVertex.offsets;
    const std::vector<std::uint32_t> &rows = mTrianglesPerVertex.triangleIndices;
    const std::size_t n = offsets.size() - 1;
    std::vector<bool> visited(n, false);
    std::vector<std::vector<std::uint32_t>> groups;
    std::deque<std::uint32_t> queue;
    for (std::size_t seed = 0; seed < n; ++seed) {
        if (visited[seed])
            continue;
        std::vector<std::uint32_t> group;
        visited[seed] = true;
        queue.push_back(std::uint32_t(seed));
        while (!queue.empty()) {
            const std::uint32_t v = queue.front();
            queue.pop_front();
            if (!filter(v))
                continue;
            group.push_back(v);
            for (std::uint32_t k = offsets[v]; k < offsets[v + 1]; ++k) {
                for (std::uint32_t u : mMesh->triangle(rows[k])) {
                    if (!visited[u]) {
                        visited[u] = true;
                        queue.push_back(u);
                    }
                }
            }
        }
        if (!group.empty())
            groups.push_back(std::move(group));
    }
    return groups;
}

std::vector<std::set<std::uint32_t>> MeshTriangleAdjacency::connectedVertexSets(const VertexFilter &filter) const
{
    std::vector<std::set<std::uint32_t>> sets;
    for (const std::vector<std::uint32_t> &group : connectedVertexLists(filter))
        sets.emplace_back(group.begin(), group.end());
    return sets;
}

std::vector<std::uint32_t> MeshTriangleAdjacency::touchingTriangles(const std::vector<std::uint32_t> &vertices) const
{
    // Sorted rather than marked in a bit per mesh triangle: the cleanup asks
    // this for every small component, so the cost follows the list alone.
    const std::vector<std::uint32_t> &offsets = mTrianglesPerVertex.offsets;
    std::vector<std::uint32_t> triangles;
    for (std::uint32_t v : vertices)
        triangles.insert(triangles.end(), mTrianglesPerVertex.triangleIndices.begin() + offsets[v],
                         mTrianglesPerVertex.triangleIndices.begin() + offsets[v + 1]);
    std::sort(triangles.begin(), triangles.end());
    triangles.erase(std::unique(triangles.begin(), triangles.end()), triangles.end());
    return triangles;
}

bool MeshTriangleAdjacency::isClosed(const std::vector<std::uint32_t> &vertices) const
{
    std::map<std::uint64_t, std::uint32_t> edges;
    for (std::uint32_t t : touchingTriangles(vertices)) {
        const HolmvarenMesh::Triangle &c = mMesh->triangle(t);
        for (int e = 0; e < 3; ++e) {
            const std::uint32_t a = c[std::size_t(e)], b = c[std::size_t((e + 1) % 3)];
            const std::uint64_t low = std::min(a, b), high = std::max(a, b);
            ++edges[(low << 32) | high];
        }
    }
    if (edges.empty())
        return false;
    for (const auto &edge : edges)
        if (edge.second < 2)
            return false;
    return true;
}

double MeshTriangleAdjacency::enclosedVolume(const std::vector<std::uint32_t> &vertices) const
{
    if (vertices.empty())
        return 0.0;
    const auto position = [&](std::uint32_t i) {
        const PointXYZRGBL &p = mMesh->point(i);
        return Eigen::Vector3d(p.x, p.y, p.z);
    };
    const Eigen::Vector3d r = position(vertices.front());
    double sum = 0.0;
    for (std::uint32_t t : touchingTriangles(vertices)) {
        const HolmvarenMesh::Triangle &c = mMesh->triangle(t);
        const Eigen::Vector3d p0 = position(c[0]) - r, p1 = position(c[1]) - r, p2 = position(c[2]) - r;
        sum += p1.cross(p2).dot(p0);
    }
    return sum / 6.0;
}

bool MeshTriangleAdjacency::hasNoVolume(const std::vector<std::uint32_t> &vertices) const
{
    return !vertices.empty() && enclosedVolume(vertices) <= 1e-8;
}
