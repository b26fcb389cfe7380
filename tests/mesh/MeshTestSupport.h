#pragma once

#include "mesh/TriangleMeshInterface.h"
#include "model/HolmvarenMesh.h"

#include <cmath>
#include <random>
#include <vector>

namespace korvenda::test {

// Triangles held in a plain list.
class TriangleSoup : public TriangleMeshInterface<float>
{
public:
    std::vector<Triangle> triangles;

    std::uint64_t triangleCount() const override { return triangles.size(); }
    Triangle triangle(std::uint64_t i) const override { return triangles[i]; }
};

// Random triangles of up to `size` across inside a cube of side `extent`, seeded.
inline TriangleSoup randomSoup(std::size_t count, float extent, float size, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> where(0.f, extent), offset(-size, size);
    TriangleSoup soup;
    for (std::size_t i = 0; i < count; ++i) {
        const Eigen::Vector3f c(where(rng), where(rng), where(rng));
        TriangleMeshInterface<float>::Triangle t;
        for (auto &p : t)
            p = c + Eigen::Vector3f(offset(rng), offset(rng), offset(rng));
        soup.triangles.push_back(t);
    }
    return soup;
}

// A closed UV sphere of radius r around c: stacks x slices quads, split into triangles.
inline HolmvarenMesh::Ptr sphereMesh(const Eigen::Vector3f &c, float r, int stacks, int slices)
{
    auto mesh = std::make_shared<HolmvarenMesh>();
    const double pi = std::acos(-1.0);
    for (int i = 0; i <= stacks; ++i) {
        for (int j = 0; j < slices; ++j) {
            const double theta = pi * i / stacks, phi = 2 * pi * j / slices;
            PointXYZRGBL p;
            p.x = float(c.x() + r * std::sin(theta) * std::cos(phi));
            p.y = float(c.y() + r * std::sin(theta) * std::sin(phi));
            p.z = float(c.z() + r * std::cos(theta));
            mesh->addPoint(p, false);
        }
    }
    for (int i = 0; i < stacks; ++i) {
        for (int j = 0; j < slices; ++j) {
            const std::uint32_t a = std::uint32_t(i * slices + j), b = std::uint32_t(i * slices + (j + 1) % slices);
            const std::uint32_t cc = a + std::uint32_t(slices), d = b + std::uint32_t(slices);
            mesh->triangles().push_back({a, cc, b});
            mesh->triangles().push_back({b, cc, d});
        }
    }
    mesh->resetHistory();
    return mesh;
}

} // namespace korvenda::test
