// Alignment building blocks: the robust similarity onto telemetry, the
// triangulation of one GCP record in a large bundle, and the tie-point
// colouring of a real photo set.
//
// The colouring needs the shared test data (KORVENDA_SHARED_DATA, else
// ../shared/data from the working directory); without it that benchmark is skipped.

// oneTBB before Qt: TBB declares members named emit.
#include <tbb/task_arena.h>

#include "align/LandmarkTriangulation.h"
#include "align/SimilarityEstimation.h"
#include "camera/Bundle.h"
#include "camera/BundleLandmarkColorizer.h"
#include "camera/PinholeRadialK1.h"
#include "core/Approximator.h"

#include <QDir>
#include <QFileInfo>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdlib>
#include <random>

namespace {

// --- EstimateRTS: 1,000 correspondences at UTM-sized coordinates, 20 % gross outliers.

void BM_EstimateRTS_Robust(benchmark::State &state)
{
    const int count = int(state.range(0));
    const Eigen::Matrix3d rotation = Eigen::AngleAxisd(0.7, Eigen::Vector3d::UnitZ()).toRotationMatrix();
    const double scale = 3.5;
    const Eigen::Vector3d translation(500000.0, 5700000.0, 300.0);
    std::mt19937 generator(11);
    std::uniform_real_distribution<double> spread(-50.0, 50.0);
    std::normal_distribution<double> noise(0.0, 0.02);
    std::vector<Eigen::Vector3d> source, target;
    RTSWeights weights;
    for (int i = 0; i < count; ++i) {
        const Eigen::Vector3d x(spread(generator), spread(generator), 0.2 * spread(generator));
        Eigen::Vector3d y = scale * rotation * x + translation + Eigen::Vector3d(noise(generator), noise(generator),
                                                                                noise(generator));
        if (i % 5 == 0)
            y += Eigen::Vector3d(spread(generator), spread(generator), spread(generator)) * 20.0;
        source.push_back(x);
        target.push_back(y);
        weights.emplace_back(1.0, 1.0, 1.0);
    }
    bool success = false;
    for (auto _ : state) {
        const auto estimate = EstimateRTS(source, target, weights, true, success);
        benchmark::DoNotOptimize(estimate);
    }
    if (!success)
        state.SkipWithError("EstimateRTS failed");
}
BENCHMARK(BM_EstimateRTS_Robust)->Arg(1000)->Unit(benchmark::kMillisecond);

// --- triangulateLandmarks: one GCP seen by about 20 of 500 nadir views.

void fillSurveyBundle(Bundle &bundle, Bundle::GroundControlPoint &record)
{
    CameraIntrinsicParameters camera;
    camera.camera = std::make_shared<PinholeRadialK1>(1000, 800, nullptr, 900, 499.5, 399.5, -0.02);
    camera.camera->updateIntrinsic();
    bundle.intrinsics[1] = camera;
    const Eigen::Matrix3d down = Eigen::Vector3d(1, -1, -1).asDiagonal();
    const Eigen::Vector3d gcp(120.0, 95.0, 2.0);
    std::mt19937 generator(3);
    std::normal_distribution<double> noise(0.0, 0.5);
    for (Bundle::Id v = 0; v < 500; ++v) {
        bundle.views[v] = {QString("%1.jpg").arg(v), v, v, 1};
        const Pose pose(down, Eigen::Vector3d(10.0 * double(v % 25), 10.0 * double(v / 25), 50.0));
        bundle.poses[v] = pose;
        const Eigen::Vector3d inCamera = pose(gcp);
        Eigen::Vector2d pixel;
        if (camera.camera->projectIfVisible(inCamera, false, &pixel))
            record.observations[v].position = pixel + Eigen::Vector2d(noise(generator), noise(generator));
    }
}

void BM_TriangulateLandmarks_500Views(benchmark::State &state)
{
    Bundle bundle;
    Bundle::GroundControlPoint record;
    fillSurveyBundle(bundle, record);
    bool ok = false;
    for (auto _ : state) {
        Bundle::GroundControlPoint copy = record;
        ok = triangulateLandmarks(bundle, copy);
        benchmark::DoNotOptimize(copy.position);
    }
    state.counters["observations"] = double(record.observations.size());
    if (!ok)
        state.SkipWithError("triangulation failed");
}
BENCHMARK(BM_TriangulateLandmarks_500Views)->Unit(benchmark::kMillisecond);

// --- BundleLandmarkColorizer over the brighton_beach photographs.

QString photoFolder()
{
    const char *shared = std::getenv("KORVENDA_SHARED_DATA");
    const QString root = shared ? QString::fromLocal8Bit(shared) : QStringLiteral("../shared/data");
    const QString folder = QDir(root).filePath("photos/brighton_beach/images");
    return QFileInfo(folder).isDir() ? QDir(folder).absolutePath() : QString();
}

// Per image 5,000 tie points, half of them also seen by the next image.
void fillPhotoBundle(Bundle &bundle, const QDir &folder)
{
    const QStringList images = folder.entryList({"*.JPG", "*.jpg"}, QDir::Files, QDir::Name);
    std::mt19937 generator(5);
    std::uniform_real_distribution<double> x(0.0, 3999.0), y(0.0, 2249.0);
    Bundle::Id landmarkId = 0;
    for (int v = 0; v < images.size(); ++v) {
        bundle.views[Bundle::Id(v)] = {images[v], Bundle::Id(v), Bundle::Id(v), 0}; // relative paths
        for (int i = 0; i < 5000; ++i) {
            Bundle::Landmark &landmark = bundle.landmarks[landmarkId++];
            landmark.observations[Bundle::Id(v)].position = Eigen::Vector2d(x(generator), y(generator));
            if (i % 2 == 0 && v + 1 < images.size())
                landmark.observations[Bundle::Id(v + 1)].position = Eigen::Vector2d(x(generator), y(generator));
        }
    }
}

long peakRssMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

void BM_ColorizeBrightonBeach(benchmark::State &state)
{
    const QString folder = photoFolder();
    if (folder.isEmpty()) {
        state.SkipWithError("shared test data missing: photos/brighton_beach/images");
        return;
    }
    Bundle bundle;
    fillPhotoBundle(bundle, QDir(folder));
    tbb::task_arena arena(int(state.range(0)));
    bool ok = false;
    for (auto _ : state) {
        Approximator::Run run;
        BundleLandmarkColorizer colorizer(run.root(), QDir(folder));
        arena.execute([&] { ok = colorizer.start(bundle); });
    }
    state.counters["views"] = double(bundle.views.size());
    state.counters["tie_points"] = double(bundle.landmarks.size());
    state.counters["peak_rss_MiB"] = double(peakRssMiB());
    if (!ok)
        state.SkipWithError("an image could not be read");
}
BENCHMARK(BM_ColorizeBrightonBeach)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
