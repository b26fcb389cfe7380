// The TIN from CAD data (collection alone and the whole run, up to a million
// points) and the draping of CAD vertices onto
// a 2-million-triangle mesh. Peak resident memory is reported as "peak_MB".
#include "mesh/CadToMeshProjection.h"
#include "model/HolmvarenMesh.h"
#include "model/cad/CadTinCollector.h"
#include "model/cad/CadTriangulation.h"
#include "model/cad/HolmvarenGeometryData.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cmath>
#include <memory>
#include <random>

namespace {

double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// Points in all, spread over a square at one per m²: the vertices of gently
// bending breaklines of 100 segments of 1 m (segments in all), the rest scattered.
void fillDrawing(HolmvarenGeometryData &drawing, std::size_t points, std::size_t segments)
{
    const double side = std::sqrt(double(points));
    std::mt19937 random(11);
    std::uniform_real_distribution<double> coordinate(0.0, side);
    std::uniform_real_distribution<double> angle(0.0, 2.0 * M_PI);
    const std::size_t perLine = 100;
    std::size_t vertexCount = 0;
    for (std::size_t line = 0; line * perLine < segments; ++line) {
        HolmvarenGeometryData::Line l;
        double x = coordinate(random), y = coordinate(random);
        const double heading = angle(random);
        for (std::size_t k = 0; k <= perLine; ++k) {
            const double bend = heading + 0.3 * std::sin(double(k) * 0.1);
            l.vertices.append(HolmvarenGeometryData::Vertex(QVector3D(float(x), float(y), float(0.01 * x))));
            x += std::cos(bend);
            y += std::sin(bend);
        }
        vertexCount += std::size_t(l.vertices.size());
        drawing.lines.append(l);
    }
    for (std::size_t i = vertexCount; i < points; ++i) {
        HolmvarenGeometryData::Point p;
        const double x = coordinate(random), y = coordinate(random);
        p.location = QVector3D(float(x), float(y), float(0.01 * x + 0.1 * std::sin(y)));
        drawing.points.append(p);
    }
}

void BM_CadTinCollection(benchmark::State &state)
{
    HolmvarenGeometryData drawing;
    fillDrawing(drawing, std::size_t(state.range(0)), std::size_t(state.range(1)));
    std::size_t collected = 0;
    for (auto _ : state) {
        const CadTinCollector collector(drawing, {0});
        collected = collector.points().size();
        benchmark::DoNotOptimize(collected);
    }
    state.counters["points"] = double(collected);
    state.counters["peak_MB"] = peakMegabytes();
}
BENCHMARK(BM_CadTinCollection)->Args({1000000, 100000})->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_TriangulateMeshFromCad(benchmark::State &state)
{
    HolmvarenGeometryData drawing;
    fillDrawing(drawing, std::size_t(state.range(0)), std::size_t(state.range(1)));
    CadTriangulationParameters parameters;
    parameters.setDrawing(&drawing);
    parameters.setLayers({0});
    std::size_t triangles = 0;
    for (auto _ : state) {
        const HolmvarenMesh::Ptr mesh = triangulateMeshFromCad(parameters, nullptr);
        triangles = mesh->triangles().size();
    }
    state.counters["triangles"] = double(triangles);
    state.counters["peak_MB"] = peakMegabytes();
}
BENCHMARK(BM_TriangulateMeshFromCad)
    ->Args({10000, 1000})
    ->Args({20000, 2000})
    ->Args({40000, 4000})
    ->Args({1000000, 100000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

constexpr int kGrid = 1000; // 1000 x 1000 cells of 1 m: 2,000,000 triangles

HolmvarenMesh::Ptr terrain()
{
    auto mesh = std::make_shared<HolmvarenMesh>();
    for (int y = 0; y <= kGrid; ++y) {
        for (int x = 0; x <= kGrid; ++x) {
            PointXYZRGBL p;
            p.x = float(x);
            p.y = float(y);
            p.z = float(20 * std::sin(x * 0.01) * std::cos(y * 0.013));
            mesh->addPoint(p, false);
        }
    }
    for (int y = 0; y < kGrid; ++y) {
        for (int x = 0; x < kGrid; ++x) {
            const std::uint32_t a = std::uint32_t(y * (kGrid + 1) + x), b = a + 1, c = a + kGrid + 1, d = c + 1;
            mesh->triangles().push_back({a, b, d});
            mesh->triangles().push_back({a, d, c});
        }
    }
    mesh->resetHistory();
    return mesh;
}

// 100,000 vertices: 1,000 lines of 100 vertices over the mesh, rays and write-back included.
void BM_CadToMeshProjection(benchmark::State &state)
{
    const HolmvarenMesh::Ptr mesh = terrain();
    std::mt19937 random(5);
    std::uniform_real_distribution<float> coordinate(0.0f, float(kGrid));
    HolmvarenGeometryData source;
    for (int line = 0; line < 1000; ++line) {
        HolmvarenGeometryData::Line l;
        for (int k = 0; k < 100; ++k)
            l.vertices.append(HolmvarenGeometryData::Vertex(QVector3D(coordinate(random), coordinate(random), 0)));
        source.lines.append(l);
    }
    for (auto _ : state) {
        state.PauseTiming();
        HolmvarenGeometryData drawing;
        drawing.copyFrom(source);
        state.ResumeTiming();
        CadToMeshProjection projection(drawing, mesh.get());
        projection.projectionMethod = CadToMeshProjection::Highest;
        projection.project(nullptr);
        benchmark::DoNotOptimize(drawing.lines[0].vertices[0].position);
    }
    state.counters["peak_MB"] = peakMegabytes();
}
BENCHMARK(BM_CadToMeshProjection)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
