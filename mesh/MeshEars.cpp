#include "mesh/MeshEars.h"

#include "mesh/MeshRemeshing.h"
#include "mesh/UnitVector.h"
#include "model/TrianglesPerVertex.h"
#include "nurvo/fusion/StaticVector.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include <Eigen/Geometry>

namespace {

constexpr std::uint32_t kNone = 0xFFFFFFFFu;

// acos in degrees, its argument clamped to [-1, 1] against rounding.
float acosDegrees(float x)
{
    return std::acos(std::clamp(x, -1.0f, 1.0f)) * 180.0f / float(M_PI);
}

Eigen::Vector3f triangleNormal(const HolmvarenMesh &mesh, const HolmvarenMesh::Triangle &t)
{
    const auto position = [&](std::uint32_t i) {
        const PointXYZRGBL &p = mesh.point(i);
        return Eigen::Vector3f(p.x, p.y, p.z);
    };
    const Eigen::Vector3f p0 = position(t[0]);
    return unitOrZero((position(t[1]) - p0).cross(position(t[2]) - p0));
}

// A boundary vertex with exactly two open edges: to a through triangle ta and
// to b through tb.
struct Ear
{
    std::uint32_t a, b, ta, tb;
};

// The ears of the mesh, by vertex.
std::map<std::uint32_t, Ear> findEars(const HolmvarenMesh &mesh)
{
    const TrianglesPerVertex rows(mesh);
    std::map<std::uint32_t, Ear> ears;
    std::vector<std::uint32_t> neighbours;
    const std::size_t n = rows.offsets.size() - 1;
    for (std::uint32_t v = 0; v < n; ++v) {
        neighbours.clear();
        for (std::uint32_t k = rows.offsets[v]; k < rows.offsets[v + 1]; ++k)
            for (std::uint32_t u : mesh.triangle(rows.triangleIndices[k]))
                if (u != v)
                    neighbours.push_back(u);
        std::sort(neighbours.begin(), neighbours.end());
        StaticVector<std::uint32_t, 2> open;
        bool tooMany = false;
        for (std::size_t i = 0; i < neighbours.size() && !tooMany;) {
            std::size_t j = i;
            while (j < neighbours.size() && neighbours[j] == neighbours[i])
                ++j;
            if (j - i == 1) {
                if (open.size() == open.capacity())
                    tooMany = true;
                else
                    open.push_back(neighbours[i]);
            }
            i = j;
        }
        if (tooMany || open.size() != 2)
            continue;
        Ear ear{open[0], open[1], kNone, kNone};
        for (std::uint32_t k = rows.offsets[v]; k < rows.offsets[v + 1]; ++k) {
            const HolmvarenMesh::Triangle &t = mesh.triangle(rows.triangleIndices[k]);
            if (std::find(t.begin(), t.end(), ear.a) != t.end())
                ear.ta = rows.triangleIndices[k];
            if (std::find(t.begin(), t.end(), ear.b) != t.end())
                ear.tb = rows.triangleIndices[k];
        }
        ears.emplace(v, ear);
    }
    return ears;
}

bool hasDirectedEdge(const HolmvarenMesh::Triangle &t, std::uint32_t from, std::uint32_t to)
{
    for (int k = 0; k < 3; ++k)
        if (t[std::size_t(k)] == from && t[std::size_t((k + 1) % 3)] == to)
            return true;
    return false;
}

} // namespace

namespace MeshCleanup {

Counts removeEars(const HolmvarenMesh::Ptr &mesh)
{
    TrianglesPerVertex rows(*mesh);
    const std::size_t n = rows.offsets.size() - 1;
    std::vector<std::uint32_t> count(n);
    std::vector<bool> keep(n, true);
    std::set<std::uint32_t> candidates;
    for (std::uint32_t v = 0; v < n; ++v) {
        count[v] = rows.rowSize(v);
        if (count[v] <= 1)
            candidates.insert(v);
    }
    while (!candidates.empty()) {
        const std::uint32_t v = *candidates.begin();
        candidates.erase(candidates.begin());
        if (!keep[v])
            continue;
        keep[v] = false;
        for (std::uint32_t k = rows.offsets[v]; k < rows.offsets[v + 1]; ++k) {
            const std::uint32_t t = rows.triangleIndices[k];
            if (t == kNone)
                continue;
            for (std::uint32_t u : mesh->triangle(t)) {
                if (!keep[u])
                    continue;
                const auto begin = rows.triangleIndices.begin() + rows.offsets[u];
                const auto end = rows.triangleIndices.begin() + rows.offsets[u + 1];
                const auto found = std::find(begin, end, t);
                if (found == end)
                    continue;
                *found = kNone;
                if (--count[u] <= 1)
                    candidates.insert(u);
            }
        }
    }
    return remesh(mesh, keep);
}

float earBendAngle(const Eigen::Vector3f &nA, const Eigen::Vector3f &nB, const Eigen::Vector3f &nC)
{
    const Eigen::Vector3f c = nA.cross(nB);
    const float length = c.norm();
    // Signed: a closing triangle folded back onto its neighbours (a convex
    // boundary corner) faces the other way and must not count as flat.
    if (length < 1e-6f)
        return acosDegrees(nA.dot(nC));
    const Eigen::Vector3f axis = c / length;
    const float d = axis.dot(nC);
    const float beta = 90.0f - acosDegrees(std::fabs(d));
    if (std::fabs(beta - 90.0f) < 1e-6f)
        return beta;
    const Eigen::Vector3f p = unitOrZero(nC - d * axis);
    const float g1 = acosDegrees(nA.dot(p));
    const float g2 = acosDegrees(p.dot(nB));
    const float g3 = acosDegrees(nA.dot(nB));
    if (g3 + 1e-6f >= g1 + g2)
        return beta;
    return beta + std::min(g1, g2);
}

void fillEars(const HolmvarenMesh::Ptr &mesh, std::uint64_t iterations, float maxAngle)
{
    if (iterations == 0 || mesh->size() == 0)
        return;
    std::map<std::uint32_t, Ear> ears = findEars(*mesh);
    std::vector<HolmvarenMesh::Triangle> &triangles = mesh->triangles();
    std::vector<bool> touched(mesh->size());
    std::vector<std::uint32_t> processed;
    for (std::uint64_t pass = 0; pass < iterations; ++pass) {
        std::fill(touched.begin(), touched.end(), false);
        processed.clear();
        for (auto &[v, ear] : ears) {
            if (touched[v] || ear.ta == ear.tb)
                continue;
            HolmvarenMesh::Triangle closing{ear.a, v, ear.b};
            // Run along the shared edge against the neighbour's direction.
            if (hasDirectedEdge(triangles[ear.ta], ear.a, v))
                closing = {ear.b, v, ear.a};
            const float bend = earBendAngle(triangleNormal(*mesh, triangles[ear.ta]),
                                            triangleNormal(*mesh, triangles[ear.tb]), triangleNormal(*mesh, closing));
            if (!(maxAngle > bend))
                continue;
            processed.push_back(v);
            const std::uint32_t added = std::uint32_t(triangles.size());
            triangles.push_back(closing);
            for (const auto &[u, other] : {std::pair{ear.a, ear.b}, std::pair{ear.b, ear.a}}) {
                touched[u] = true;
                const auto found = ears.find(u);
                if (found == ears.end())
                    continue;
                Ear &neighbour = found->second;
                if (neighbour.a == v) {
                    neighbour.a = other;
                    neighbour.ta = added;
                } else if (neighbour.b == v) {
                    neighbour.b = other;
                    neighbour.tb = added;
                }
            }
        }
        if (processed.empty())
            break;
        for (std::uint32_t v : processed)
            ears.erase(v);
    }
    mesh->resetHistory();
}

} // namespace MeshCleanup
