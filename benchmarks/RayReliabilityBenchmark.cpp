// Laser rays in the fusion: votes into a voxel part of about 2 M voxels, and triangle tracing
// against a mesh of about 1 M triangles. The sensor flies a straight line above a box scene (a
// ground plane with a block on it); each ray ends on the true surface.
#include "nurvo/fusion/AdaptiveMeshFusion.h"
#include "nurvo/fusion/MeshIO.h"
#include "nurvo/fusion/MeshRayReliabilityIndex.h"
#include "nurvo/fusion/RayVotes.h"
#include "nurvo/fusion/TriangleReliability.h"
#include "nurvo/fusion/VoxelDataTGV.h"
#include "tests/nurvo/fusion/SphereWorkspace.h"

#include <benchmark/benchmark.h>

#include <open3d/core/Tensor.h>
#include <open3d/t/geometry/RaycastingScene.h>

#include <tbb/task_arena.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>

namespace {

// The scene in the unit cube: ground at z = 0.2, a block [0.4, 0.6]^2 up to z = 0.5.
float surfaceHeight(float x, float y) { return (x > 0.4f && x < 0.6f && y > 0.4f && y < 0.6f) ? 0.5f : 0.2f; }

class FlightRays : public RayInputSource {
 public:
  explicit FlightRays(std::uint64_t count) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(0.02f, 0.98f);
    rays.reserve(count);
    for (std::uint64_t i = 0; i < count; ++i) {
      const float s = float(i) / float(count);  // GPS-time order along the flight line
      const Eigen::Vector3f sensor(0.05f + 0.9f * s, 0.5f, 0.95f);
      const float x = std::clamp(sensor.x() + (u(rng) - 0.5f) * 0.3f, 0.01f, 0.99f), y = u(rng);
      rays.push_back(Ray{sensor, {x, y, surfaceHeight(x, y)}, 0.0005f});
    }
  }
  std::uint64_t rayCount() const override { return rays.size(); }
  Ray ray(std::uint64_t i) const override { return rays[std::size_t(i)]; }
  const Box& bounds() const override { return box; }
  const Eigen::Vector3d& offset() const override { return origin; }
  std::uint64_t pointIndex(std::uint64_t i) const override { return i; }
  const HolmvarenPointCloud* pointCloud() const override { return nullptr; }

  std::vector<Ray> rays;
  Box box;
  Eigen::Vector3d origin = Eigen::Vector3d::Zero();
};

const FlightRays& flight() {
  static const FlightRays rays(1000000);
  return rays;
}

using Voxel = AdaptiveVoxelData<VoxelDataTGV>;

void BM_RayVotes(benchmark::State& state) {
  static ConnectivityEnhancedLinearOctree<Voxel> octree = [] {
    ConnectivityEnhancedLinearOctree<Voxel> o;
    const std::uint8_t level = 7;  // 2,097,152 voxels
    const std::uint32_t n = 1u << level;
    o.voxels.resize(std::size_t(n) * n * n);
    std::size_t k = 0;
    for (std::uint32_t x = 0; x < n; ++x)
      for (std::uint32_t y = 0; y < n; ++y)
        for (std::uint32_t z = 0; z < n; ++z) {
          std::memset(static_cast<void*>(&o.voxels[k]), 0, sizeof(Voxel));
          o.voxels[k++].key = MortonCode::fromCoordinates(x, y, z, level);
        }
    std::sort(o.voxels.begin(), o.voxels.end(), [](const Voxel& a, const Voxel& b) { return a.key < b.key; });
    o.setASize = o.voxels.size();
    return o;
  }();
  static const AdaptiveOctreeRaytracer<Voxel> tracer(octree, Eigen::Vector3f::Zero(), 1.f);
  tbb::task_arena arena(int(state.range(0)));
  for (auto _ : state) {
    initializeRayVoteBuffer(octree);
    arena.execute([&] {
      accumulateRayVotesIntoOctree(octree, flight(), tracer, 1.f, Eigen::Vector3f::Zero(), RayVoteFactors{});
    });
  }
  state.counters["rays/s"] =
      benchmark::Counter(double(flight().rayCount()) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RayVotes)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

const MeshIO::Mesh& terrain() {
  static const MeshIO::Mesh mesh = [] {
    MeshIO::Mesh m;
    const int n = 708;  // 2 x 707^2 = 999,698 triangles
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        const float x = float(i) / float(n - 1), y = float(j) / float(n - 1);
        m.vertices.push_back({x, y, surfaceHeight(x, y)});
      }
    for (int j = 0; j + 1 < n; ++j)
      for (int i = 0; i + 1 < n; ++i) {
        const std::int32_t a = j * n + i;
        m.faces.push_back({a, a + 1, a + n + 1});
        m.faces.push_back({a, a + n + 1, a + n});
      }
    return m;
  }();
  return mesh;
}

void BM_TriangleReliability(benchmark::State& state) {
  const MeshIO::Mesh& mesh = terrain();
  static const MeshRayReliabilityIndex index(mesh, MeshRayReliabilityIndex::Options{});
  static const AdaptiveOctreeRaytracer<int> tracer(index.octree, index.origin, index.cube_size);
  tbb::task_arena arena(int(state.range(0)));
  std::vector<float> scores;
  for (auto _ : state)
    arena.execute([&] {
      accumulateTriangleReliabilityFromRays(index, mesh, tracer, flight(), RayVoteFactors{}, scores);
    });
  state.counters["rays/s"] =
      benchmark::Counter(double(flight().rayCount()) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TriangleReliability)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The peer: Open3D's RaycastingScene (Embree) casting the same rays (origin, unit direction) to
// their first hit on the same mesh.
void BM_Open3DCastRays(benchmark::State& state) {
  namespace core = open3d::core;
  const MeshIO::Mesh& mesh = terrain();
  std::vector<float> vertices;
  for (const auto& v : mesh.vertices) vertices.insert(vertices.end(), v.begin(), v.end());
  std::vector<std::uint32_t> faces;
  for (const auto& f : mesh.faces)
    for (std::int32_t i : f) faces.push_back(std::uint32_t(i));
  open3d::t::geometry::RaycastingScene scene;
  scene.AddTriangles(core::Tensor(vertices, {std::int64_t(mesh.vertices.size()), 3}, core::Float32),
                     core::Tensor(faces, {std::int64_t(mesh.faces.size()), 3}, core::UInt32));
  std::vector<float> rays;
  rays.reserve(flight().rays.size() * 6);
  for (const Ray& r : flight().rays) {
    const Eigen::Vector3f d = (r.point - r.origin).normalized();
    rays.insert(rays.end(), {r.origin.x(), r.origin.y(), r.origin.z(), d.x(), d.y(), d.z()});
  }
  const core::Tensor tensor(rays, {std::int64_t(flight().rays.size()), 6}, core::Float32);
  scene.CastRays(core::Tensor(std::vector<float>(6, 0.f), {1, 6}, core::Float32));  // builds the BVH
  for (auto _ : state) benchmark::DoNotOptimize(scene.CastRays(tensor, int(state.range(0))));
  state.counters["rays/s"] =
      benchmark::Counter(double(flight().rayCount()) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Open3DCastRays)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

// The reliability pass of a unit UV sphere of about 1 M vertices against 18 draft views of it.
void BM_MeshReliabilityPass(benchmark::State& state) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "korvenda_reliability_bench";
  std::filesystem::create_directories(folder);
  auto workspace = sphereScene::makeSphereWorkspace(folder.string(), 18);
  MeshIO::Mesh mesh;
  const int stacks = 1000, slices = 1000;
  for (int i = 0; i <= stacks; ++i)
    for (int j = 0; j < slices; ++j) {
      const float a = float(M_PI) * float(i) / float(stacks), b = 2.f * float(M_PI) * float(j) / float(slices);
      mesh.vertices.push_back({std::sin(a) * std::cos(b), std::sin(a) * std::sin(b), std::cos(a)});
    }
  for (int i = 0; i < stacks; ++i)
    for (int j = 0; j < slices; ++j) {
      const std::int32_t a = i * slices + j, b = i * slices + (j + 1) % slices;
      mesh.faces.push_back({a, a + slices, b + slices});
      mesh.faces.push_back({a, b + slices, b});
    }
  AdaptiveMeshFusion<OptimizationMethod::TGV, true> fusion(std::shared_ptr<MeshFusionInputSource>(workspace),
                                                           folder.string());
  fusion.options.filtered_voting = 0;
  tbb::task_arena arena(int(state.range(0)));
  for (auto _ : state) arena.execute([&] { fusion.meshReliabilityCalc(mesh); });
  std::filesystem::remove_all(folder);
  state.counters["vertices"] = double(mesh.vertices.size());
}
BENCHMARK(BM_MeshReliabilityPass)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
