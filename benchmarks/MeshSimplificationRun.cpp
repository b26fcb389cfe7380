// Simplification and cleanup of a generated terrain mesh, for mesh_simplification_peer.sh.
//   korvenda_mesh_simplification_run --dump DIR [--grid N]
//       writes DIR/terrain.ply (binary, N x N nodes, 2 (N - 1)^2 triangles)
//   korvenda_mesh_simplification_run --run DIR --threads T --target K [--grid N]
//       simplifies the same terrain to K triangles on T threads, writes DIR/ours_T.ply and
//       prints one JSON line: simplify and cleanup wall times in seconds, triangle counts.
#include "core/Approximator.h"
#include "mesh/MeshCleanup.h"
#include "mesh/MeshSimplification.h"
#include "model/HolmvarenMesh.h"

#include <tbb/global_control.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// Rolling hills with fine relief: several octaves of sines plus a hashed ripple of 5 cm.
float height(int i, int j)
{
    const double x = i, y = j;
    double z = 25.0 * std::sin(x / 170.0) * std::cos(y / 230.0) + 8.0 * std::sin((x + 2 * y) / 61.0) +
               2.0 * std::cos((3 * x - y) / 17.0) + 0.6 * std::sin(x / 4.3) * std::sin(y / 5.1);
    std::uint32_t h = std::uint32_t(i) * 73856093u ^ std::uint32_t(j) * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    z += 0.05 * (double(h & 0xFFFF) / 65535.0 - 0.5);
    return float(z);
}

HolmvarenMesh::Ptr terrain(int n)
{
    auto mesh = std::make_shared<HolmvarenMesh>();
    mesh->points()->reserve(std::size_t(n) * std::size_t(n));
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            PointXYZRGBL p;
            p.x = float(i);
            p.y = float(j);
            p.z = height(i, j);
            p.red = std::uint8_t(i);
            p.green = std::uint8_t(j);
            p.blue = 128;
            // Unreliable 20 x 20 patches for the cleanup, one every 250 x 250 nodes: too large
            // for the closing to fill, so the largest one is cut out.
            p.confidence = (i % 250 < 20 && j % 250 < 20) ? 0.0f : 1.0f;
            mesh->addPoint(p, false);
        }
    }
    auto &triangles = mesh->triangles();
    triangles.reserve(2 * std::size_t(n - 1) * std::size_t(n - 1));
    for (int j = 0; j + 1 < n; ++j) {
        for (int i = 0; i + 1 < n; ++i) {
            const std::uint32_t a = std::uint32_t(j * n + i), b = a + 1, c = a + std::uint32_t(n), d = c + 1;
            triangles.push_back({a, b, d});
            triangles.push_back({a, d, c});
        }
    }
    mesh->resetHistory();
    return mesh;
}

bool writePly(const HolmvarenMesh &mesh, const std::string &path)
{
    std::ofstream out(path, std::ios::binary);
    out << "ply\nformat binary_little_endian 1.0\nelement vertex " << mesh.size()
        << "\nproperty float x\nproperty float y\nproperty float z\nelement face " << mesh.triangles().size()
        << "\nproperty list uchar int vertex_indices\nend_header\n";
    for (std::size_t i = 0; i < mesh.size(); ++i) {
        const PointXYZRGBL &p = mesh.point(i);
        const float xyz[3] = {p.x, p.y, p.z};
        out.write(reinterpret_cast<const char *>(xyz), sizeof xyz);
    }
    for (const HolmvarenMesh::Triangle &t : mesh.triangles()) {
        const unsigned char three = 3;
        const std::int32_t corners[3] = {std::int32_t(t[0]), std::int32_t(t[1]), std::int32_t(t[2])};
        out.write(reinterpret_cast<const char *>(&three), 1);
        out.write(reinterpret_cast<const char *>(corners), sizeof corners);
    }
    return bool(out);
}

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

} // namespace

int main(int argc, char **argv)
{
    std::string dump, run;
    int threads = 8, grid = 1001;
    std::uint64_t target = 200000;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i], value = argv[i + 1];
        if (key == "--dump")
            dump = value;
        else if (key == "--run")
            run = value;
        else if (key == "--threads")
            threads = std::stoi(value);
        else if (key == "--target")
            target = std::stoull(value);
        else if (key == "--grid")
            grid = std::stoi(value);
    }
    if (!dump.empty())
        return writePly(*terrain(grid), dump + "/terrain.ply") ? 0 : 1;
    if (run.empty()) {
        std::fprintf(stderr, "usage: %s --dump DIR | --run DIR --threads T --target K [--grid N]\n", argv[0]);
        return 2;
    }
    const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, std::size_t(threads));
    const HolmvarenMesh::Ptr source = terrain(grid);

    auto start = std::chrono::steady_clock::now();
    Approximator::Run progress;
    const HolmvarenMesh::Ptr result = MeshSimplification(target, source.get()).run(progress.root());
    const double simplify = seconds(start);
    if (!writePly(*result, run + "/ours_" + std::to_string(threads) + ".ply"))
        return 1;

    start = std::chrono::steady_clock::now();
    const MeshCleanup::Counts counts = MeshCleanup::run(source, MeshCleanup::Options());
    const double cleanup = seconds(start);
    std::uint64_t removed = 0;
    for (const auto &count : counts)
        removed += count.second;
    std::printf("{\"threads\": %d, \"simplify s\": %.3f, \"cleanup s\": %.3f, \"triangles\": %zu, "
                "\"cleanup removed\": %llu}\n",
                threads, simplify, cleanup, result->triangles().size(), static_cast<unsigned long long>(removed));
    return 0;
}
