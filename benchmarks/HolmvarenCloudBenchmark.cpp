// Transforming and filtering ten million points. Each benchmark reports the
// bytes of point records it reads and writes, so the rate shows how close a
// pass comes to the memory bandwidth.
#include "model/HolmvarenPointCloud.h"
#include "model/PointFilters.h"

#include <cmath>
#include <random>

#include <Eigen/Geometry>
#include <benchmark/benchmark.h>

namespace {

constexpr std::size_t PointCount = 10'000'000;
constexpr double RecordBytes = sizeof(PointXYZRGBL);

// Points within 500 m of a UTM origin, classes 0-9, every third selected.
HolmvarenPointCloud &cloud()
{
    static HolmvarenPointCloud::Ptr shared = [] {
        auto c = std::make_shared<HolmvarenPointCloud>();
        std::mt19937 random(42);
        std::uniform_real_distribution<float> position(-500.0f, 500.0f);
        HolmvarenCloud::PointVector &points = *c->points();
        points.resize(PointCount);
        for (std::size_t i = 0; i < PointCount; ++i) {
            PointXYZRGBL &p = points[i];
            p.x = position(random);
            p.y = position(random);
            p.z = position(random) / 10.0f;
            p.normalZ = 1.0f;
            p.setCode(std::uint8_t(i % 10));
            p.setSelected(i % 3 == 0);
        }
        c->resetHistory();
        c->setOrigin(Origin{500000.0, 5000000.0, 100.0});
        c->updatePointClasses();
        c->pointClasses()[7].visible = false;
        return c;
    }();
    return *shared;
}

void setRate(benchmark::State &state, double bytesPerPoint)
{
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(PointCount));
    state.SetBytesProcessed(std::int64_t(double(state.iterations()) * double(PointCount) * bytesPerPoint));
    state.counters["bytes_per_point"] = bytesPerPoint;
}

void transformRotation(benchmark::State &state)
{
    HolmvarenPointCloud &c = cloud();
    HolmvarenCloud::Matrix34d m;
    m.leftCols<3>() = Eigen::AngleAxisd(1e-3, Eigen::Vector3d::UnitZ()).toRotationMatrix();
    m.col(3) = Eigen::Vector3d(0.5, -0.25, 0.125);
    for (auto _ : state)
        c.transform(m);
    setRate(state, 2 * RecordBytes);
}
BENCHMARK(transformRotation)->Unit(benchmark::kMillisecond)->UseRealTime();

void setOrigin(benchmark::State &state)
{
    HolmvarenPointCloud &c = cloud();
    bool away = false;
    for (auto _ : state) {
        away = !away;
        c.setOrigin(away ? Origin{500010.0, 5000010.0, 101.0} : Origin{500000.0, 5000000.0, 100.0});
    }
    setRate(state, 2 * RecordBytes);
}
BENCHMARK(setOrigin)->Unit(benchmark::kMillisecond)->UseRealTime();

void classFilterPass(benchmark::State &state)
{
    HolmvarenPointCloud &c = cloud();
    const PointClassPredicate visible = PointClassPredicate::fromVisibleClasses(c);
    for (auto _ : state) {
        double sum = 0.0;
        for (const PointXYZRGBL &p : filtered_container(c, visible))
            sum += p.z;
        benchmark::DoNotOptimize(sum);
    }
    setRate(state, RecordBytes);
}
BENCHMARK(classFilterPass)->Unit(benchmark::kMillisecond)->UseRealTime();

// Deleting the selection of visible classes and undoing it: the removal is one
// pass that partitions the records in place, the undo a constant-time step.
void removeSelectionAndUndo(benchmark::State &state)
{
    HolmvarenPointCloud &c = cloud();
    for (auto _ : state) {
        c.removePointsBySelection(true);
        c.undo();
    }
    setRate(state, 3 * RecordBytes);
}
BENCHMARK(removeSelectionAndUndo)->Unit(benchmark::kMillisecond)->UseRealTime();

void boundingBox(benchmark::State &state)
{
    HolmvarenPointCloud &c = cloud();
    Eigen::Vector3d min, max;
    for (auto _ : state)
        benchmark::DoNotOptimize(c.boundingBox(min, max));
    setRate(state, RecordBytes);
}
BENCHMARK(boundingBox)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
