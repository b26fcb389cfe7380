#pragma once

#include "model/HolmvarenMesh.h"

#include <cmath>

// Rolling terrain with small bumps over grid x grid cells of 1 m (two
// triangles each), built once per process and shared by the benchmarks.
inline float benchmarkTerrainHeight(double x, double y)
{
    return float(20 * std::sin(x * 0.01) * std::cos(y * 0.013) + 0.5 * std::sin(x * 0.7 + y * 0.3));
}

inline HolmvarenMesh::Ptr benchmarkTerrain(int grid)
{
    static HolmvarenMesh::Ptr mesh;
    static int builtGrid = 0;
    if (mesh && builtGrid == grid)
        return mesh;
    mesh = std::make_shared<HolmvarenMesh>();
    builtGrid = grid;
    for (int y = 0; y <= grid; ++y) {
        for (int x = 0; x <= grid; ++x) {
            PointXYZRGBL p;
            p.x = float(x);
            p.y = float(y);
            p.z = benchmarkTerrainHeight(x, y);
            mesh->addPoint(p, false);
        }
    }
    for (int y = 0; y < grid; ++y) {
        for (int x = 0; x < grid; ++x) {
            const std::uint32_t a = std::uint32_t(y * (grid + 1) + x), b = a + 1, c = a + std::uint32_t(grid) + 1,
                                d = c + 1;
            mesh->triangles().push_back({a, b, d});
            mesh->triangles().push_back({a, d, c});
        }
    }
    mesh->resetHistory();
    return mesh;
}
