// Target detection: AprilTag search over a rendered survey flight on 2 and 8
// threads (KORVENDA_TARGET_PRESET chooses the preset, default site-nadir; site-large is 24 views
// of 1600 x 1200), and semi-automatic circle and square detection per hint.
#include <tbb/global_control.h>

#include "align/targets/TargetDetectors.h"
#include "camera/GCPParameters.h"
#include "tests/align/TargetImages.h"
#include "tools/synthetic/PresetFolder.h"
#include "tools/synthetic/SyntheticBundle.h"
#include "tools/synthetic/TruthJson.h"

#include <benchmark/benchmark.h>

#include <QDir>

using namespace TargetDetectors;

static void BM_AprilTagSearch(benchmark::State &state)
{
    const QString preset = qEnvironmentVariable("KORVENDA_TARGET_PRESET", QStringLiteral("site-nadir"));
    QString error;
    const QString folder = synthetic::presetFolder(preset, 1, &error);
    if (folder.isEmpty()) {
        state.SkipWithError(error.toStdString().c_str());
        return;
    }
    const synthetic::SceneTruth truth = synthetic::readTruth(QDir(folder).filePath(QStringLiteral("truth.json")));
    synthetic::BundleOptions options;
    options.imageFolder = QDir(folder).filePath(QStringLiteral("images"));
    const auto bundle = synthetic::makeBundle(truth, options);
    const tbb::global_control threads(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(state.range(0)));
    ApritagTargetDetector runner;
    runner.setBundle(bundle.get(), QDir(options.imageFolder));
    for (auto _ : state)
        benchmark::DoNotOptimize(runner.run(ApritagTargetDetector::Tag16h5, nullptr));
    state.counters["views"] = static_cast<double>(bundle->views.size());
}
BENCHMARK(BM_AprilTagSearch)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_CirclePerHint(benchmark::State &state)
{
    const double d = static_cast<double>(state.range(0));
    const int side = static_cast<int>(d * 11.0);
    const cv::Mat image = targetimages::render(side, side, targetimages::circleTarget(side * 0.5 + 0.3, side * 0.5 - 0.2, d));
    const CircleDetector detector;
    const HintMap hints{{1, {side * 0.5 + d, side * 0.5, d}}};
    for (auto _ : state)
        benchmark::DoNotOptimize(detector.detect(image, hints));
}
BENCHMARK(BM_CirclePerHint)->Arg(20)->Arg(40)->Unit(benchmark::kMillisecond);

static void BM_SquarePerHint(benchmark::State &state)
{
    const double size = static_cast<double>(state.range(0));
    const double angle = static_cast<double>(state.range(1));
    const int side = static_cast<int>(size * 11.0);
    const cv::Mat image =
        targetimages::render(side, side, targetimages::checkerboard(side * 0.5 + 0.3, side * 0.5 - 0.2, size, angle));
    const SqaureDetector detector;
    const HintMap hints{{1, {side * 0.5 + size, side * 0.5, size}}};
    for (auto _ : state)
        benchmark::DoNotOptimize(detector.detect(image, hints));
}
BENCHMARK(BM_SquarePerHint)->Args({30, 0})->Args({30, 10})->Unit(benchmark::kMillisecond)->Iterations(2);

