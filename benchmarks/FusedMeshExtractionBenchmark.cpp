// Surface extraction of a fused octree part: each method on a sphere and on a rolling terrain,
// at 1 and 8 threads. Counters: triangles per second and the mean distance of the vertices to
// the true surface in finest voxels.
#include "nurvo/fusion/MeshExtraction.h"
#include "tests/nurvo/fusion/AnalyticOctree.h"

#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include <cmath>
#include <cstdlib>
#include <map>

namespace {

struct Scene {
  analytic::Field field;
  analytic::Octree octree;
};

// Finest level: 9 (the default) gives about 2.7 M voxels for the sphere; KORVENDA_FUSED_MESH_LEVEL
// sets another.
const std::uint8_t kLevel = [] {
  const char* level = std::getenv("KORVENDA_FUSED_MESH_LEVEL");
  return static_cast<std::uint8_t>(level ? std::atoi(level) : 9);
}();

const Scene& scene(int which) {
  static std::map<int, Scene> scenes;
  auto it = scenes.find(which);
  if (it == scenes.end()) {
    analytic::Field field =
        which == 0 ? analytic::sphere({0.52, 0.49, 0.51}, 0.3)
                   : analytic::Field([](const Eigen::Vector3d& p) {
                       return p.z() - (0.45 + 0.05 * std::sin(9 * p.x()) * std::cos(7 * p.y()));  // near enough a distance
                     });
    analytic::Octree o = analytic::makePart(analytic::balancedLeaves(field, kLevel), field, kLevel);
    it = scenes.emplace(which, Scene{field, std::move(o)}).first;
  }
  return it->second;
}

void extraction(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const auto method = static_cast<std::uint8_t>(state.range(1));
  const int threads = static_cast<int>(state.range(2));
  const Scene& s = scene(which);
  analytic::Octree octree = s.octree;
  tbb::global_control parallelism(tbb::global_control::max_allowed_parallelism, threads);
  std::size_t triangles = 0;
  MeshIO::Mesh mesh;
  for (auto _ : state) {
    mesh = extractMesh(octree, Eigen::Vector3f::Zero(), method, 1.0f);
    triangles += mesh.faces.size();
  }
  double distance = 0;
  for (const auto& v : mesh.vertices) distance += std::abs(s.field(Eigen::Vector3d(v[0], v[1], v[2])));
  state.counters["voxels"] = static_cast<double>(octree.voxels.size());
  state.counters["triangles/s"] = benchmark::Counter(static_cast<double>(triangles), benchmark::Counter::kIsRate);
  state.counters["mean_distance_voxels"] = distance / static_cast<double>(std::max<std::size_t>(1, mesh.vertices.size())) *
                                          std::ldexp(1.0, kLevel);
}

}  // namespace

BENCHMARK(extraction)
    ->ArgNames({"scene", "method", "threads"})
    ->ArgsProduct({{0, 1}, {0, 1, 2}, {1, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
