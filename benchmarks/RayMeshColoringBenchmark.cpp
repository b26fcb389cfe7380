// Mesh colouring from laser rays on a 2-million-triangle terrain: rays per
// second of the colorizer's octree walk beside closest hits of the mesh's
// bounding-volume hierarchy on the same segments.
#include <tbb/blocked_range.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>

#include "benchmarks/TerrainMesh.h"
#include "mesh/RayIntersectionWithOrigin.h"
#include "mesh/RayMeshColorizer.h"
#include "model/HolmvarenPointCloud.h"
#include "nurvo/RayInputSource.h"

#include <benchmark/benchmark.h>

#include <atomic>

namespace {

constexpr int kGrid = 1000;             // 2,000,000 triangles
constexpr std::uint64_t kRays = 10000000;
constexpr std::size_t kCloudPoints = 1000000;
constexpr int kStrips = 10;             // flight lines along x, 100 m apart
constexpr int kScanLine = 200;          // points per scan line across the flight line
constexpr float kFlightHeight = 120.f;

// Rays of an airborne scanner flying kStrips lines over the terrain, each
// ray ending on the terrain surface; computed on demand.
class FlightRays : public RayInputSource
{
public:
    FlightRays() : mCloud(std::make_shared<HolmvarenPointCloud>())
    {
        for (std::size_t i = 0; i < kCloudPoints; ++i) {
            PointXYZRGBL p;
            p.red = std::uint8_t(i);
            p.green = std::uint8_t(i >> 8);
            p.blue = std::uint8_t(i >> 16);
            mCloud->addPoint(p, false);
        }
        mCloud->resetHistory();
    }

    std::uint64_t rayCount() const override { return kRays; }
    Ray ray(std::uint64_t i) const override
    {
        const std::uint64_t perStrip = kRays / kStrips;
        const std::uint64_t strip = i / perStrip, j = i % perStrip;
        const float x = float(kGrid) * float(j) / float(perStrip);
        const float y = 50.f + 100.f * float(strip);
        const float across = (float(j % kScanLine) / kScanLine - 0.5f) * 120.f;
        const float ty = std::min(std::max(y + across, 0.f), float(kGrid));
        Ray r;
        r.origin = Eigen::Vector3f(x, y, kFlightHeight);
        r.point = Eigen::Vector3f(x, ty, benchmarkTerrainHeight(x, ty));
        r.size = 0.05f;
        return r;
    }
    const Box &bounds() const override { return mBox; }
    const Eigen::Vector3d &offset() const override { return mOffset; }
    std::uint64_t pointIndex(std::uint64_t i) const override { return i % kCloudPoints; }
    const HolmvarenPointCloud *pointCloud() const override { return mCloud.get(); }

private:
    std::shared_ptr<HolmvarenPointCloud> mCloud;
    Box mBox;
    Eigen::Vector3d mOffset = Eigen::Vector3d::Zero();
};

const FlightRays &flightRays()
{
    static const FlightRays rays;
    return rays;
}

void BM_RayMeshColoring(benchmark::State &state)
{
    const tbb::global_control threads(tbb::global_control::max_allowed_parallelism, std::size_t(state.range(0)));
    const HolmvarenMesh::Ptr mesh = benchmarkTerrain(kGrid);
    FlightRays &rays = const_cast<FlightRays &>(flightRays());
    float credited = 0.f;
    for (auto _ : state) {
        RayMeshColorizer colorizer(mesh.get());
        colorizer.addRaySource(&rays);
        std::vector<MeshVertexColorAccumulator> acc;
        colorizer.accumulate(acc, nullptr);
        credited = 0.f;
        for (const MeshVertexColorAccumulator &a : acc)
            credited += a.weight > 0.f ? 1.f : 0.f;
        benchmark::DoNotOptimize(acc.data());
    }
    state.counters["rays_per_s"] =
        benchmark::Counter(double(kRays) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["coloured_vertices"] = credited;
}
BENCHMARK(BM_RayMeshColoring)->Arg(2)->Arg(8)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// The same segments as closest hits of the bounding-volume hierarchy.
void BM_BvhClosestHitReference(benchmark::State &state)
{
    const tbb::global_control threads(tbb::global_control::max_allowed_parallelism, std::size_t(state.range(0)));
    const HolmvarenMesh::Ptr mesh = benchmarkTerrain(kGrid);
    const RayIntersectionWithOrigin bvh(*mesh);
    const FlightRays &rays = flightRays();
    std::atomic<std::uint64_t> hits{0};
    for (auto _ : state) {
        hits = 0;
        tbb::parallel_for(tbb::blocked_range<std::uint64_t>(0, kRays, 256),
                          [&](const tbb::blocked_range<std::uint64_t> &range) {
                              std::uint64_t found = 0;
                              for (std::uint64_t i = range.begin(); i != range.end(); ++i) {
                                  const Ray r = rays.ray(i);
                                  const Eigen::Vector3f d = r.point - r.origin;
                                  const double length = double(d.norm());
                                  Eigen::Vector3d hit;
                                  if (bvh.intersect(r.origin.cast<double>(), (d / float(length)).cast<double>(),
                                                    &hit, 0.0, length + 50.0 * double(r.size)))
                                      ++found;
                              }
                              hits += found;
                          });
    }
    state.counters["rays_per_s"] =
        benchmark::Counter(double(kRays) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["hits"] = double(hits.load());
}
BENCHMARK(BM_BvhClosestHitReference)->Arg(2)->Arg(8)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace
