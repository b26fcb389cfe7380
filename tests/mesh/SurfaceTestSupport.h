#pragma once

#include "model/HolmvarenMesh.h"
#include "nurvo/fusion/MeshIO.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace korvenda::test {

inline Eigen::Vector3f vertexPosition(const HolmvarenMesh &mesh, std::uint32_t i)
{
    const PointXYZRGBL &p = mesh.point(i);
    return {p.x, p.y, p.z};
}

inline void addVertex(HolmvarenMesh &mesh, const Eigen::Vector3f &p, float confidence = 1.0f)
{
    PointXYZRGBL point;
    point.x = p.x();
    point.y = p.y();
    point.z = p.z();
    point.confidence = confidence;
    mesh.addPoint(point, false);
}

// A mesh of the given positions and triangles, history reset.
inline HolmvarenMesh::Ptr meshOf(const std::vector<Eigen::Vector3f> &points,
                                 const std::vector<HolmvarenMesh::Triangle> &triangles)
{
    auto mesh = std::make_shared<HolmvarenMesh>();
    for (const Eigen::Vector3f &p : points)
        addVertex(*mesh, p);
    mesh->triangles() = triangles;
    mesh->resetHistory();
    return mesh;
}

// An outward, counter-clockwise icosahedron subdivided `levels` times and
// projected onto the sphere of radius r: 20 x 4^levels triangles.
inline HolmvarenMesh::Ptr icosphere(float r, int levels)
{
    const float t = (1.0f + std::sqrt(5.0f)) / 2.0f;
    std::vector<Eigen::Vector3f> points = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                                           {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
    std::vector<HolmvarenMesh::Triangle> faces = {
        {0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
        {11, 10, 2}, {10, 7, 6}, {7, 1, 8},  {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
        {3, 8, 9},  {4, 9, 5},  {2, 4, 11}, {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
    for (int level = 0; level < levels; ++level) {
        std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> middles;
        const auto middle = [&](std::uint32_t a, std::uint32_t b) {
            const auto key = std::minmax(a, b);
            const auto found = middles.find(key);
            if (found != middles.end())
                return found->second;
            points.push_back((points[a] + points[b]) * 0.5f);
            return middles[key] = std::uint32_t(points.size() - 1);
        };
        std::vector<HolmvarenMesh::Triangle> finer;
        for (const HolmvarenMesh::Triangle &f : faces) {
            const std::uint32_t ab = middle(f[0], f[1]), bc = middle(f[1], f[2]), ca = middle(f[2], f[0]);
            finer.insert(finer.end(), {{f[0], ab, ca}, {f[1], bc, ab}, {f[2], ca, bc}, {ab, bc, ca}});
        }
        faces = std::move(finer);
    }
    for (Eigen::Vector3f &p : points)
        p = p.normalized() * r;
    return meshOf(points, faces);
}

// A height field over an n x n node grid with spacing `step`, two triangles a cell.
inline HolmvarenMesh::Ptr heightField(int n, float step, const std::function<float(float, float)> &height)
{
    std::vector<Eigen::Vector3f> points;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            points.emplace_back(i * step, j * step, height(i * step, j * step));
    std::vector<HolmvarenMesh::Triangle> triangles;
    for (int j = 0; j + 1 < n; ++j) {
        for (int i = 0; i + 1 < n; ++i) {
            const std::uint32_t a = std::uint32_t(j * n + i), b = a + 1, c = a + std::uint32_t(n), d = c + 1;
            triangles.push_back({a, b, d});
            triangles.push_back({a, d, c});
        }
    }
    return meshOf(points, triangles);
}

// The same surface as a fused mesh part.
inline MeshIO::Mesh toPart(const HolmvarenMesh &mesh)
{
    MeshIO::Mesh part;
    for (std::size_t i = 0; i < mesh.size(); ++i)
        part.vertices.push_back({mesh.point(i).x, mesh.point(i).y, mesh.point(i).z});
    for (const HolmvarenMesh::Triangle &t : mesh.triangles())
        part.faces.push_back({std::int32_t(t[0]), std::int32_t(t[1]), std::int32_t(t[2])});
    return part;
}

// Distance from p to triangle (a, b, c).
inline float pointTriangleDistance(const Eigen::Vector3f &p, const Eigen::Vector3f &a, const Eigen::Vector3f &b,
                                   const Eigen::Vector3f &c)
{
    const Eigen::Vector3f ab = b - a, ac = c - a, ap = p - a;
    const float d1 = ab.dot(ap), d2 = ac.dot(ap);
    if (d1 <= 0 && d2 <= 0)
        return (p - a).norm();
    const Eigen::Vector3f bp = p - b;
    const float d3 = ab.dot(bp), d4 = ac.dot(bp);
    if (d3 >= 0 && d4 <= d3)
        return (p - b).norm();
    const float vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0)
        return (p - (a + ab * (d1 / (d1 - d3)))).norm();
    const Eigen::Vector3f cp = p - c;
    const float d5 = ab.dot(cp), d6 = ac.dot(cp);
    if (d6 >= 0 && d5 <= d6)
        return (p - c).norm();
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0)
        return (p - (a + ac * (d2 / (d2 - d6)))).norm();
    const float va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
        return (p - (b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6))))).norm();
    const float denominator = 1.0f / (va + vb + vc);
    return (p - (a + ab * (vb * denominator) + ac * (vc * denominator))).norm();
}

// The largest distance from the vertices of `from` that `which` accepts to the
// surface of `to` (brute force).
inline float largestVertexDistance(const HolmvarenMesh &from, const HolmvarenMesh &to,
                                   const std::function<bool(const Eigen::Vector3f &)> &which)
{
    float largest = 0.0f;
    for (std::uint32_t i = 0; i < from.size(); ++i) {
        const Eigen::Vector3f p = vertexPosition(from, i);
        if (!which(p))
            continue;
        float best = INFINITY;
        for (const HolmvarenMesh::Triangle &t : to.triangles())
            best = std::min(best, pointTriangleDistance(p, vertexPosition(to, t[0]), vertexPosition(to, t[1]),
                                                        vertexPosition(to, t[2])));
        largest = std::max(largest, best);
    }
    return largest;
}

// The largest of distance(point) over a 4 x 4 barycentric grid on every triangle.
inline float largestSampledDistance(const HolmvarenMesh &mesh, const std::function<float(const Eigen::Vector3f &)> &distance)
{
    float largest = 0.0f;
    for (const HolmvarenMesh::Triangle &t : mesh.triangles()) {
        const Eigen::Vector3f a = vertexPosition(mesh, t[0]), b = vertexPosition(mesh, t[1]), c = vertexPosition(mesh, t[2]);
        for (int i = 0; i <= 4; ++i)
            for (int j = 0; i + j <= 4; ++j)
                largest = std::max(largest, distance(a + (b - a) * (i / 4.0f) + (c - a) * (j / 4.0f)));
    }
    return largest;
}

} // namespace korvenda::test
