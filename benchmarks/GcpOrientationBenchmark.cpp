// GCP orientation on a synthetic 300-view block with 30 GCPs (10 of them
// marked): one mark edit (setMark -> identification -> rebuild of the combined
// set), the identification of four unknown marks among 100 GCPs, and the GCP
// adjustment, each on 2 and 8 threads.
#include "align/HolOrientation.h"
#include "model/HolmvarenImageSet.h"
#include "tests/align/GcpTestScene.h"

#include <benchmark/benchmark.h>
#include <omp.h>

namespace {

using korvenda::test::GcpScene;
using korvenda::test::GcpSceneOptions;

// The scene with the first marked GCPs stored in the project, so that the
// orientation starts from them.
GcpScene blockWithMarks(int views, int gcps, std::size_t marked)
{
    GcpSceneOptions options;
    options.views = views;
    options.strips = views / 30;
    options.controlPoints = gcps;
    options.validationPoints = 0;
    GcpScene scene = makeGcpScene(options);
    Bundle bundle;
    bundle.copyFrom(*scene.imageSet->bundle());
    for (std::size_t g = 0; g < scene.priors.size(); ++g) {
        bundle.ground_control_points_prior[g] = scene.priors[g];
        if (g < marked)
            for (const auto &[view, pixel] : scene.observed[g])
                bundle.ground_control_points[g].observations[view].position = pixel;
    }
    scene.imageSet->setBundle(bundle);
    return scene;
}

const GcpScene &block()
{
    static const GcpScene scene = blockWithMarks(300, 30, 10);
    return scene;
}

void BM_MarkEdit(benchmark::State &state)
{
    omp_set_num_threads(static_cast<int>(state.range(0)));
    const GcpScene &scene = block();
    HolOrientation orientation(scene.imageSet);
    const auto &[view, pixel] = *scene.observed[3].begin();
    double shift = 0.0;
    for (auto _ : state) {
        shift = shift > 0.0 ? -0.5 : 0.5;
        orientation.setMark(3, view, pixel + Eigen::Vector2d(shift, 0.0));
    }
    state.counters["views"] = static_cast<double>(scene.truth.views.size());
    state.counters["gcps"] = static_cast<double>(scene.priors.size());
}
BENCHMARK(BM_MarkEdit)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_IdentifyAmongHundred(benchmark::State &state)
{
    omp_set_num_threads(static_cast<int>(state.range(0)));
    static const GcpScene scene = blockWithMarks(40, 100, 3);
    const auto &[view, pixel] = *scene.observed[40].begin();
    for (auto _ : state) {
        state.PauseTiming();
        HolOrientation copy(scene.imageSet);
        for (const std::size_t g : {10u, 20u, 30u})
            copy.addUnknownMark(scene.observed[g].begin()->first, scene.observed[g].begin()->second);
        state.ResumeTiming();
        copy.addUnknownMark(view, pixel);
        benchmark::DoNotOptimize(copy.identifiedMarks().size());
    }
    state.counters["gcps"] = static_cast<double>(scene.priors.size());
}
BENCHMARK(BM_IdentifyAmongHundred)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AdjustWithGcps(benchmark::State &state)
{
    omp_set_num_threads(static_cast<int>(state.range(0)));
    const GcpScene &scene = block();
    HolOrientation orientation(scene.imageSet);
    for (auto _ : state)
        benchmark::DoNotOptimize(orientation.adjustWithoutProgress());
}
BENCHMARK(BM_AdjustWithGcps)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
