#include "benchmarks/TerrainMesh.h"
#include "mesh/MeshToPointCloudConverter.h"
#include "mesh/TriangleMeshRayIntersectionCalculator.h"
#include "model/HolmvarenMesh.h"

#include <benchmark/benchmark.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>

namespace {

constexpr int kGrid = 1000; // 1000 x 1000 cells of 1 m: 2,000,000 triangles

HolmvarenMesh::Ptr terrain()
{
    return benchmarkTerrain(kGrid);
}

struct Rays
{
    std::vector<Eigen::Vector3f> origins, directions;
    std::vector<float> tMax;
};

// Random rays from 100 m above the terrain towards random ground points.
const Rays &randomRays()
{
    static Rays rays;
    if (!rays.origins.empty())
        return rays;
    std::mt19937 rng(42);
    std::uniform_real_distribution<float> where(0.f, float(kGrid));
    for (int i = 0; i < 1000000; ++i) {
        const Eigen::Vector3f o(where(rng), where(rng), 100.f), target(where(rng), where(rng), 0.f);
        rays.origins.push_back(o);
        rays.directions.push_back((target - o).normalized());
        rays.tMax.push_back(std::numeric_limits<float>::infinity());
    }
    return rays;
}

// Occlusion of texturing: every 10th vertex towards 18 camera centres above the site.
const Rays &occlusionRays()
{
    static Rays rays;
    if (!rays.origins.empty())
        return rays;
    const HolmvarenMesh::Ptr mesh = terrain();
    for (std::size_t v = 0; v < mesh->size(); v += 10) {
        const PointXYZRGBL &p = mesh->point(v);
        for (int c = 0; c < 18; ++c) {
            const Eigen::Vector3f centre(100.f + 50.f * float(c % 6) * 3, 200.f + 250.f * float(c / 6), 120.f);
            const Eigen::Vector3f d = centre - Eigen::Vector3f(p.x, p.y, p.z);
            rays.origins.push_back(Eigen::Vector3f(p.x, p.y, p.z));
            rays.directions.push_back(d.normalized());
            rays.tMax.push_back(d.norm() - 0.01f);
        }
    }
    return rays;
}

const TriangleMeshRayIntersectionCalculator &calculator()
{
    static const TriangleMeshRayIntersectionCalculator calc{MeshInterface(terrain().get())};
    return calc;
}

void BM_BvhBuild(benchmark::State &state)
{
    const HolmvarenMesh::Ptr mesh = terrain();
    tbb::global_control threads(tbb::global_control::max_allowed_parallelism, std::size_t(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(TriangleMeshRayIntersectionCalculator(MeshInterface(mesh.get())));
}

void runRays(benchmark::State &state, const Rays &rays, bool closest)
{
    const auto &calc = calculator();
    tbb::global_control threads(tbb::global_control::max_allowed_parallelism, std::size_t(state.range(0)));
    for (auto _ : state) {
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, rays.origins.size(), 1024), [&](const auto &r) {
            for (std::size_t i = r.begin(); i != r.end(); ++i) {
                Eigen::Vector3f hit;
                benchmark::DoNotOptimize(
                    calc.intersect(rays.origins[i], rays.directions[i], closest ? &hit : nullptr, 0.01f, rays.tMax[i]));
            }
        });
    }
    state.counters["rays/s"] =
        benchmark::Counter(double(rays.origins.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ClosestHit(benchmark::State &state)
{
    runRays(state, randomRays(), true);
}

void BM_AnyHit(benchmark::State &state)
{
    runRays(state, randomRays(), false);
}

void BM_Occlusion(benchmark::State &state)
{
    runRays(state, occlusionRays(), false);
}

void BM_MeshToCloud(benchmark::State &state)
{
    const HolmvarenMesh::Ptr mesh = terrain();
    tbb::global_control threads(tbb::global_control::max_allowed_parallelism, std::size_t(state.range(0)));
    MeshToPointCloudConverter converter(std::make_unique<PointsPerSquareMeterStrategy>(10));
    converter.setMesh(mesh.get());
    for (auto _ : state)
        benchmark::DoNotOptimize(converter.run());
}

template<typename T>
void dump(const std::string &path, const std::vector<T> &values)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(values.data()),
                                                std::streamsize(values.size() * sizeof(T)));
}

// Writes the terrain and the rays as raw little-endian arrays for the peer script.
void dumpScene(const std::string &dir)
{
    const HolmvarenMesh::Ptr mesh = terrain();
    std::vector<float> vertices;
    for (std::size_t i = 0; i < mesh->size(); ++i) {
        const PointXYZRGBL &p = mesh->point(i);
        vertices.insert(vertices.end(), {p.x, p.y, p.z});
    }
    std::vector<std::uint32_t> triangles;
    for (const auto &t : mesh->triangles())
        triangles.insert(triangles.end(), t.begin(), t.end());
    dump(dir + "/vertices.f32", vertices);
    dump(dir + "/triangles.u32", triangles);
    for (const auto &[name, rays] : {std::make_pair("random", &randomRays()), std::make_pair("occlusion", &occlusionRays())}) {
        std::vector<float> values;
        for (std::size_t i = 0; i < rays->origins.size(); ++i) {
            values.insert(values.end(), {rays->origins[i].x(), rays->origins[i].y(), rays->origins[i].z(),
                                         rays->directions[i].x(), rays->directions[i].y(), rays->directions[i].z(),
                                         rays->tMax[i]});
        }
        dump(dir + "/" + name + ".f32", values);
    }
}

} // namespace

BENCHMARK(BM_BvhBuild)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ClosestHit)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AnyHit)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Occlusion)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MeshToCloud)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    const std::string flag = "--dump-scene=";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind(flag, 0) == 0) {
            dumpScene(arg.substr(flag.size()));
            return 0;
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
