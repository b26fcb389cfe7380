// Streaming a point cloud of three million points through its record codec.
// The counters show that neither direction holds a second copy of the
// points: "rss_growth_MB" is the growth of the peak resident set during the
// run, to be compared with "points_MB", the size of the point storage.
#include "io/avro/Encoder.h"
#include "io/avro/Stream.h"
#include "io/base/CachingDecoder.h"
#include "io/base/CachingEncoder.h"
#include "model/HolmvarenPointCloud.h"
#include "model/PointCloudRecord.h"

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include <sys/resource.h>

#include <benchmark/benchmark.h>

namespace {

constexpr std::size_t PointCount = 3'000'000;
constexpr double MB = 1024.0 * 1024.0;

double peakRssMB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

HolmvarenPointCloud::Ptr makeCloud()
{
    auto cloud = std::make_shared<HolmvarenPointCloud>();
    std::mt19937 random(42);
    std::uniform_real_distribution<float> position(-500.0f, 500.0f);
    HolmvarenCloud::PointVector &points = *cloud->points();
    points.resize(PointCount);
    for (std::size_t i = 0; i < PointCount; ++i) {
        PointXYZRGBL &p = points[i];
        p.x = position(random);
        p.y = position(random);
        p.z = position(random);
        p.red = uint8_t(i);
        p.normalZ = 1.0f;
        p.setCode(uint8_t(i % 10));
    }
    cloud->resetHistory();
    cloud->setHasNormals(true);
    cloud->updatePointClasses();
    return cloud;
}

// Takes every byte and keeps none.
class DiscardingOutputStream : public avro::OutputStream
{
public:
    bool next(uint8_t **data, size_t *len) override
    {
        *data = mChunk.data();
        *len = mChunk.size();
        mCount += mChunk.size();
        return true;
    }
    void backup(size_t len) override { mCount -= len; }
    uint64_t byteCount() const override { return mCount; }
    void flush() override {}

private:
    std::vector<uint8_t> mChunk = std::vector<uint8_t>(64 * 1024);
    uint64_t mCount = 0;
};

void BM_EncodePointCloud(benchmark::State &state)
{
    const HolmvarenPointCloud::Ptr cloud = makeCloud();
    const double before = peakRssMB();
    uint64_t bytes = 0;
    for (auto _ : state) {
        DiscardingOutputStream out;
        HolmvarenAvro::CachingEncoder encoder(avro::binaryEncoder());
        encoder.init(out);
        HolmvarenAvro::encodePointCloud(encoder, *cloud);
        encoder.flush();
        bytes = out.byteCount();
    }
    state.SetBytesProcessed(int64_t(state.iterations() * bytes));
    state.counters["points_MB"] = double(PointCount * sizeof(PointXYZRGBL)) / MB;
    state.counters["rss_growth_MB"] = peakRssMB() - before;
}
BENCHMARK(BM_EncodePointCloud)->Unit(benchmark::kMillisecond);

void BM_DecodePointCloud(benchmark::State &state)
{
    avro::MemoryOutputStream out(1 << 20);
    {
        const HolmvarenPointCloud::Ptr cloud = makeCloud();
        HolmvarenAvro::CachingEncoder encoder(avro::binaryEncoder());
        encoder.init(out);
        HolmvarenAvro::encodePointCloud(encoder, *cloud);
        encoder.flush();
    }
    const double before = peakRssMB();
    std::size_t slack = 0;
    for (auto _ : state) {
        avro::MemoryInputStream in(out.data(), std::size_t(out.byteCount()));
        HolmvarenAvro::CachingDecoder decoder(avro::binaryDecoder());
        decoder.init(in);
        HolmvarenPointCloud cloud;
        HolmvarenAvro::decodePointCloud(decoder, cloud);
        slack = cloud.points()->capacity() - cloud.points()->size();
        benchmark::DoNotOptimize(cloud.storedCount());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * out.byteCount()));
    state.counters["points_MB"] = double(PointCount * sizeof(PointXYZRGBL)) / MB;
    state.counters["rss_growth_MB"] = peakRssMB() - before;
    state.counters["spare_capacity"] = double(slack);
}
BENCHMARK(BM_DecodePointCloud)->Unit(benchmark::kMillisecond);

} // namespace
