// Streaming a point cloud of three million points through its record codec,
// bare and through the digested frames of the project file (in memory), and
// a mesh of as many vertices through its own. The counters show that neither direction holds a second copy of the
// points: "rss_growth_MB" is the growth of the peak resident set during the
// run, to be compared with "points_MB", the size of the point storage.
#include "io/avro/Encoder.h"
#include "io/avro/Stream.h"
#include "io/base/CachingDecoder.h"
#include "io/base/CachingEncoder.h"
#include "io/base/CommitableOutput.h"
#include "io/base/FrameStreams.h"
#include "model/HolmvarenMesh.h"
#include "model/HolmvarenPointCloud.h"
#include "model/MeshRecord.h"
#include "model/PointCloudRecord.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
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

// The record through frames and their digests, as the project file holds it.
void BM_EncodePointCloudFramed(benchmark::State &state)
{
    const HolmvarenPointCloud::Ptr cloud = makeCloud();
    uint64_t bytes = 0;
    for (auto _ : state) {
        auto discarding = std::make_unique<DiscardingOutputStream>();
        DiscardingOutputStream *sink = discarding.get();
        auto frames = HolmvarenAvro::makeFrameOutputStream(std::move(discarding));
        HolmvarenAvro::CachingEncoder encoder(avro::binaryEncoder());
        encoder.init(*frames);
        HolmvarenAvro::encodePointCloud(encoder, *cloud);
        encoder.flush();
        dynamic_cast<HolmvarenAvro::CommitableOutput &>(*frames).commit();
        bytes = sink->byteCount();
    }
    state.SetBytesProcessed(int64_t(state.iterations() * bytes));
}
BENCHMARK(BM_EncodePointCloudFramed)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecodePointCloudFramed(benchmark::State &state)
{
    avro::MemoryOutputStream out(1 << 20);
    {
        const HolmvarenPointCloud::Ptr cloud = makeCloud();
        HolmvarenAvro::CachingEncoder encoder(avro::binaryEncoder());
        encoder.init(out);
        HolmvarenAvro::encodePointCloud(encoder, *cloud);
        encoder.flush();
    }
    // Frames around the record bytes, made once.
    avro::MemoryOutputStream framedBytes(1 << 20);
    {
        struct Borrowed : avro::OutputStream
        {
            explicit Borrowed(avro::MemoryOutputStream &target) : t(target) {}
            bool next(uint8_t **data, size_t *len) override { return t.next(data, len); }
            void backup(size_t len) override { t.backup(len); }
            uint64_t byteCount() const override { return t.byteCount(); }
            void flush() override {}
            avro::MemoryOutputStream &t;
        };
        auto frames = HolmvarenAvro::makeFrameOutputStream(std::make_unique<Borrowed>(framedBytes));
        uint8_t *data;
        size_t len;
        size_t written = 0;
        while (written < out.byteCount()) {
            frames->next(&data, &len);
            const size_t n = std::min<size_t>(len, out.byteCount() - written);
            std::memcpy(data, out.data() + written, n);
            frames->backup(len - n);
            written += n;
        }
        dynamic_cast<HolmvarenAvro::CommitableOutput &>(*frames).commit();
    }
    for (auto _ : state) {
        auto frames = HolmvarenAvro::makeFrameInputStream(
            std::make_unique<avro::MemoryInputStream>(framedBytes.data(), std::size_t(framedBytes.byteCount())));
        HolmvarenAvro::CachingDecoder decoder(avro::binaryDecoder());
        decoder.init(*frames);
        HolmvarenPointCloud cloud;
        HolmvarenAvro::decodePointCloud(decoder, cloud);
        benchmark::DoNotOptimize(cloud.storedCount());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * framedBytes.byteCount()));
}
BENCHMARK(BM_DecodePointCloudFramed)->Unit(benchmark::kMillisecond)->UseRealTime();

// A grid of vertices with two triangles per cell.
HolmvarenMesh::Ptr makeMesh()
{
    auto mesh = std::make_shared<HolmvarenMesh>();
    const uint32_t side = 1732; // about three million vertices
    HolmvarenCloud::PointVector &points = *mesh->points();
    points.resize(std::size_t(side) * side);
    for (uint32_t y = 0; y < side; ++y) {
        for (uint32_t x = 0; x < side; ++x) {
            PointXYZRGBL &p = points[std::size_t(y) * side + x];
            p.x = float(x);
            p.y = float(y);
            p.z = float((x * y) % 17);
            p.red = uint8_t(x);
        }
    }
    mesh->resetHistory();
    for (uint32_t y = 0; y + 1 < side; ++y) {
        for (uint32_t x = 0; x + 1 < side; ++x) {
            const uint32_t v = y * side + x;
            mesh->triangles().push_back({v, v + 1, v + side});
            mesh->triangles().push_back({v + 1, v + side + 1, v + side});
        }
    }
    return mesh;
}

void BM_EncodeMesh(benchmark::State &state)
{
    const HolmvarenMesh::Ptr mesh = makeMesh();
    uint64_t bytes = 0;
    for (auto _ : state) {
        DiscardingOutputStream out;
        HolmvarenAvro::CachingEncoder encoder(avro::binaryEncoder());
        encoder.init(out);
        HolmvarenAvro::encodeMesh(encoder, *mesh);
        encoder.flush();
        bytes = out.byteCount();
    }
    state.SetBytesProcessed(int64_t(state.iterations() * bytes));
}
BENCHMARK(BM_EncodeMesh)->Unit(benchmark::kMillisecond);

void BM_DecodeMesh(benchmark::State &state)
{
    avro::MemoryOutputStream out(1 << 20);
    {
        const HolmvarenMesh::Ptr mesh = makeMesh();
        HolmvarenAvro::CachingEncoder encoder(avro::binaryEncoder());
        encoder.init(out);
        HolmvarenAvro::encodeMesh(encoder, *mesh);
        encoder.flush();
    }
    for (auto _ : state) {
        avro::MemoryInputStream in(out.data(), std::size_t(out.byteCount()));
        HolmvarenAvro::CachingDecoder decoder(avro::binaryDecoder());
        decoder.init(in);
        HolmvarenMesh mesh;
        HolmvarenAvro::decodeMesh(decoder, mesh);
        benchmark::DoNotOptimize(mesh.triangles().size());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * out.byteCount()));
}
BENCHMARK(BM_DecodeMesh)->Unit(benchmark::kMillisecond);

} // namespace
