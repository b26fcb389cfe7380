// Texture view selection on 18 rendered 1600 x 1200 JPEG views of a textured
// ground and a 318,402-face grid mesh: the whole step, the stream with the
// face observations alone, and the random field against an ICM run on the
// same field (wall time by thread count, final energies, peak resident memory).
#include <tbb/task_arena.h>

#include "mesh/MeshTexturizerPrivate.h"

#include "benchmarks/RunSupport.h"
#include "benchmarks/TexturingBenchmarkSupport.h"
#include "mesh/RayIntersectionWithOrigin.h"
#include "model/HolmvarenMesh.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <iostream>
#include <sstream>
#include <string>

namespace {

constexpr int kSide = 400; // vertices per side at 0.5 units

HolmvarenMesh &mesh()
{
    static const HolmvarenMesh::Ptr m = korvenda::test::groundGridMesh(kSide, 0.5f);
    return *m;
}


MeshTexturizer::Private texturizer()
{
    return texturingSteps(mesh());
}

// Quiets the step's standard output while it runs.
using Quiet = QuietStdout;

// The stream with the face observations and their clean-up, as the step runs them.
FaceProjectionInfos observe()
{
    const Bundle &bundle = *texturingScene().imageSet.bundle();
    FaceProjectionInfos infos(mesh().triangles().size());
    RayIntersectionWithOrigin occlusion(mesh());
    FaceObservationLists lists;
    FaceObservationContext context{bundle, mesh(), Eigen::Vector3d::Zero(), occlusion, 0.01, lists, infos, nullptr};
    std::vector<CameraView> views;
    for (const auto &[id, view] : bundle.views)
        views.push_back(cameraViewOf(texturingScene().imageSet, bundle, id));
    runViewStream(
        views, false, [](const CameraView &v) { return readViewBytes(v, nullptr); },
        [](const RecordBytesMessage &m) { return decodeViewImageWithGradient(m, nullptr); },
        [&](const RecordGradientMessage &m) {
            projectView(context, std::get<0>(*m), std::get<1>(*m), std::get<2>(*m));
        },
        [](const RecordBytesMessage &) {});
    cleanFaceProjectionInfos(0, infos.size(), infos, true);
    return infos;
}

// Data costs as the view selection makes them, and the Potts energy of a labelling.
struct Field
{
    std::vector<std::vector<std::pair<std::uint16_t, float>>> costs;
    std::vector<UndirectedEdge<unsigned int>> edges;

    explicit Field(const FaceProjectionInfos &infos, const std::vector<UndirectedEdge<unsigned int>> &adjacency)
    {
        float maxQuality = 0.f;
        for (const auto &list : infos)
            for (const FaceProjectionInfo &i : list)
                maxQuality = std::max(maxQuality, i.quality);
        for (const auto &list : infos) {
            costs.emplace_back();
            for (const FaceProjectionInfo &i : list)
                costs.back().emplace_back(i.viewId, std::clamp(1.f - i.quality / maxQuality, 0.f, 1.f));
        }
        for (const auto &e : adjacency)
            if (!infos[e.first].empty() && !infos[e.second].empty())
                edges.push_back(e);
    }

    double cost(std::size_t face, std::uint16_t label) const
    {
        for (const auto &[view, c] : costs[face])
            if (view == label)
                return c;
        return costs[face].empty() ? 1.0 : 1e9;
    }

    double energy(const std::vector<std::uint16_t> &labels) const
    {
        double e = 0.0;
        for (std::size_t f = 0; f < labels.size(); ++f)
            e += cost(f, labels[f]);
        for (const auto &edge : edges)
            e += labels[edge.first] != labels[edge.second];
        return e;
    }

    // Iterated conditional modes from the cheapest labels until no face changes.
    std::vector<std::uint16_t> icm() const
    {
        std::vector<std::vector<std::uint32_t>> neighbours(costs.size());
        for (const auto &e : edges) {
            neighbours[e.first].push_back(e.second);
            neighbours[e.second].push_back(e.first);
        }
        std::vector<std::uint16_t> labels(costs.size(), NoViewLabel);
        for (std::size_t f = 0; f < costs.size(); ++f)
            if (!costs[f].empty())
                labels[f] = std::min_element(costs[f].begin(), costs[f].end(), [](const auto &a, const auto &b) {
                                return a.second < b.second;
                            })->first;
        for (bool changed = true; changed;) {
            changed = false;
            for (std::size_t f = 0; f < costs.size(); ++f) {
                double best = 1e18;
                std::uint16_t bestLabel = labels[f];
                for (const auto &[view, c] : costs[f]) {
                    double e = c;
                    for (const std::uint32_t n : neighbours[f])
                        e += labels[n] != view;
                    if (e < best) {
                        best = e;
                        bestLabel = view;
                    }
                }
                changed = changed || bestLabel != labels[f];
                labels[f] = bestLabel;
            }
        }
        return labels;
    }
};

void BM_FaceLabels(benchmark::State &state)
{
    const auto t = texturizer();
    const auto adjacency = t.calculateAdjecentFaces(nullptr);
    tbb::task_arena arena(int(state.range(0)));
    for (auto _ : state) {
        Quiet quiet;
        arena.execute([&] { benchmark::DoNotOptimize(t.calculateFaceLabels(adjacency, true, nullptr)); });
    }
    state.counters["faces"] = double(mesh().triangles().size());
    state.counters["peak_rss_MiB"] = peakMegabytes();
}
BENCHMARK(BM_FaceLabels)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_StreamAndObservations(benchmark::State &state)
{
    tbb::task_arena arena(int(state.range(0)));
    for (auto _ : state) {
        Quiet quiet;
        arena.execute([&] { benchmark::DoNotOptimize(observe()); });
    }
    state.counters["peak_rss_MiB"] = peakMegabytes();
}
BENCHMARK(BM_StreamAndObservations)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_FieldAgainstIcm(benchmark::State &state)
{
    static const FaceProjectionInfos infos = [] {
        Quiet quiet;
        return observe();
    }();
    const auto adjacency = texturizer().calculateAdjecentFaces(nullptr);
    const Bundle &bundle = *texturingScene().imageSet.bundle();
    const Field field(infos, adjacency);
    tbb::task_arena arena(int(state.range(0)));
    std::vector<std::uint16_t> labels;
    for (auto _ : state) {
        state.PauseTiming();
        FaceProjectionInfos copy = infos;
        state.ResumeTiming();
        Quiet quiet;
        arena.execute([&] { labels = optimizeFaceLabels(copy, adjacency, bundle, nullptr, nullptr); });
    }
    const auto start = std::chrono::steady_clock::now();
    const std::vector<std::uint16_t> icm = field.icm();
    state.counters["icm_ms"] =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    state.counters["energy"] = field.energy(labels);
    state.counters["icm_energy"] = field.energy(icm);
    state.counters["peak_rss_MiB"] = peakMegabytes();
}
BENCHMARK(BM_FieldAgainstIcm)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
