#include "mesh/MeshRemeshing.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>
#include <stdexcept>

namespace {

using Triangle = HolmvarenMesh::Triangle;

// A total order of floats for sorting (-0 and +0 together, NaNs at the ends).
std::uint32_t orderKey(float f)
{
    f += 0.0f;
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
}

bool samePosition(const PointXYZRGBL &a, const PointXYZRGBL &b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// Marks the vertices that are duplicates of an earlier one and maps them to
// it; returns how many there are.
std::uint64_t findDuplicatedVertices(const HolmvarenMesh &mesh, std::vector<bool> &keep,
                                     std::vector<std::uint32_t> &newIndex)
{
    const std::size_t n = keep.size();
    std::vector<std::array<std::uint32_t, 3>> keys(n);
    for (std::size_t i = 0; i < n; ++i) {
        const PointXYZRGBL &p = mesh.point(i);
        keys[i] = {orderKey(p.x), orderKey(p.y), orderKey(p.z)};
    }
    std::vector<std::uint32_t> order(n);
    std::iota(order.begin(), order.end(), 0u);
    // Stable, so the first by index of equal positions stays.
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return keys[a] < keys[b]; });
    std::uint64_t count = 0;
    std::size_t first = 0;
    for (std::size_t k = 1; k < n; ++k) {
        if (samePosition(mesh.point(order[k]), mesh.point(order[first]))) {
            newIndex[order[k]] = order[first];
            keep[order[k]] = false;
            ++count;
        } else {
            first = k;
        }
    }
    return count;
}

std::uint64_t removeLinearTriangles(std::vector<Triangle> &triangles)
{
    const std::size_t before = triangles.size();
    triangles.erase(std::remove_if(triangles.begin(), triangles.end(),
                                   [](const Triangle &t) { return t[0] == t[1] || t[1] == t[2] || t[0] == t[2]; }),
                    triangles.end());
    return before - triangles.size();
}

std::uint64_t removeDuplicatedTriangles(std::vector<Triangle> &triangles, bool ignoreOrientation)
{
    for (Triangle &t : triangles) {
        if (t[1] < t[0] && t[1] <= t[2])
            t = {t[1], t[2], t[0]};
        else if (t[2] < t[0] && t[2] < t[1])
            t = {t[2], t[0], t[1]};
    }
    const auto key = [ignoreOrientation](const Triangle &t) {
        return ignoreOrientation ? Triangle{t[0], std::min(t[1], t[2]), std::max(t[1], t[2])} : t;
    };
    // Stable, so the first by index of equal triangles keeps its winding.
    std::stable_sort(triangles.begin(), triangles.end(),
                     [&](const Triangle &a, const Triangle &b) { return key(a) < key(b); });
    const std::size_t before = triangles.size();
    triangles.erase(std::unique(triangles.begin(), triangles.end(),
                                [&](const Triangle &a, const Triangle &b) { return key(a) == key(b); }),
                    triangles.end());
    return before - triangles.size();
}

void clearTextureData(HolmvarenMesh &mesh)
{
    mesh.uvPositions().clear();
    mesh.triangleUvIds().clear();
    mesh.textures().clear();
}

bool hasTextureData(const HolmvarenMesh &mesh)
{
    return !mesh.uvPositions().empty() || !mesh.triangleUvIds().empty() || !mesh.textures().empty();
}

// Moves the kept vertex records down in order, shrinks the storage, resets the
// history, and fills newIndex (0xFFFFFFFF for dropped vertices); returns the kept count.
std::size_t compactVertices(HolmvarenMesh &mesh, const std::vector<bool> &keep, std::vector<std::uint32_t> &newIndex)
{
    std::size_t kept = 0;
    for (std::size_t i = 0; i < keep.size(); ++i) {
        if (!keep[i])
            continue;
        newIndex[i] = std::uint32_t(kept);
        if (kept != i)
            mesh.point(kept) = mesh.point(i);
        ++kept;
    }
    mesh.points()->resize(kept);
    mesh.resetHistory();
    return kept;
}

} // namespace

namespace MeshCleanup {

Counts basicCleanup(const HolmvarenMesh::Ptr &mesh, const Options &options)
{
    Counts counts;
    const std::size_t n = mesh->size();
    std::vector<bool> keep(n, true);
    std::vector<std::uint32_t> newIndex(n);
    std::iota(newIndex.begin(), newIndex.end(), 0u);
    std::vector<Triangle> &triangles = mesh->triangles();

    std::uint64_t duplicates = 0;
    if (options.removeDuplicatedVertices) {
        duplicates = findDuplicatedVertices(*mesh, keep, newIndex);
        if (duplicates > 0)
            for (Triangle &t : triangles)
                for (std::uint32_t &c : t)
                    if (!keep[c])
                        c = newIndex[c];
        counts.emplace_back("duplicated vertices", duplicates);
    }

    std::vector<Triangle> before;
    const bool textured = hasTextureData(*mesh);
    if (textured && (options.removeLinearTriangles || options.removeDuplicatedTriangles))
        before = triangles;
    if (options.removeLinearTriangles)
        counts.emplace_back("linear triangles", removeLinearTriangles(triangles));
    if (options.removeDuplicatedTriangles)
        counts.emplace_back("duplicated triangles",
                            removeDuplicatedTriangles(triangles, options.duplicatedTrianglesIgnoreOrientation));
    // Per-triangle texture coordinates no longer match reordered or rotated triangles.
    if (textured && (options.removeLinearTriangles || options.removeDuplicatedTriangles) && before != triangles)
        clearTextureData(*mesh);

    std::uint64_t unconnected = 0;
    if (options.removeUnconnectedVertices) {
        std::vector<bool> used(n, false);
        for (const Triangle &t : triangles)
            for (std::uint32_t c : t)
                used[c] = true;
        for (std::size_t v = 0; v < n; ++v) {
            if (!used[v] && keep[v]) {
                keep[v] = false;
                ++unconnected;
            }
        }
        counts.emplace_back("unconnected vertices", unconnected);
    }

    if (duplicates > 0 || unconnected > 0) {
        compactVertices(*mesh, keep, newIndex);
        for (Triangle &t : triangles)
            for (std::uint32_t &c : t)
                c = newIndex[c];
    }
    return counts;
}

Counts remesh(const HolmvarenMesh::Ptr &mesh, const std::vector<bool> &keep)
{
    const std::size_t n = mesh->size();
    if (keep.size() != n)
        throw std::runtime_error("cannot remesh, vertices keep flags size different than n vertices");
    clearTextureData(*mesh);
    std::vector<std::uint32_t> newIndex(n, 0xFFFFFFFFu);
    const std::size_t kept = compactVertices(*mesh, keep, newIndex);

    std::vector<Triangle> &triangles = mesh->triangles();
    std::size_t survivors = 0;
    for (const Triangle &t : triangles) {
        const Triangle renumbered{newIndex[t[0]], newIndex[t[1]], newIndex[t[2]]};
        if (renumbered[0] == 0xFFFFFFFFu || renumbered[1] == 0xFFFFFFFFu || renumbered[2] == 0xFFFFFFFFu)
            continue;
        triangles[survivors++] = renumbered;
    }
    const std::uint64_t removedTriangles = triangles.size() - survivors;
    triangles.resize(survivors);
    mesh->resetHistory();
    return {{"vertices remesh", std::uint64_t(n - kept)}, {"triangles remesh", removedTriangles}};
}

} // namespace MeshCleanup
