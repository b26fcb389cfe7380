// Encoding and decoding 10 million doubles through the framed container file.
#include "io/avro/Schema.h"
#include "io/base/DataFile.h"
#include "io/base/FileStreams.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr size_t kCount = 10000000;

const char *const kSchema = R"({"type": "record", "name": "Project", "fields": [
    {"name": "_types", "type": ["null"]},
    {"name": "values", "type": {"type": "array", "items": "double"}}]})";

// The same record with a field the file lacks, so reading resolves.
const char *const kNewerSchema = R"({"type": "record", "name": "Project", "fields": [
    {"name": "_types", "type": ["null"]},
    {"name": "values", "type": {"type": "array", "items": "double"}},
    {"name": "added", "type": "long", "default": 0}]})";

void writeValues(const QString &path)
{
    HolmvarenAvro::writeDataFile(HolmvarenAvro::openFileOutputStream(path, 0, nullptr),
                                 avro::compileJsonSchemaFromString(kSchema), [](HolmvarenAvro::CachingEncoder &e) {
                                     e.arrayStart();
                                     e.setItemCount(kCount);
                                     for (size_t i = 0; i < kCount; ++i) {
                                         e.startItem();
                                         e.encodeDouble(double(i) * 0.001);
                                     }
                                     e.arrayEnd();
                                 });
}

double readValues(const QString &path, const char *readerSchema)
{
    double sum = 0;
    HolmvarenAvro::readDataFile(HolmvarenAvro::openFileInputStream(path, nullptr),
                                avro::compileJsonSchemaFromString(readerSchema), [&](HolmvarenAvro::CachingDecoder &d) {
                                    for (size_t n = d.arrayStart(); n != 0; n = d.arrayNext())
                                        for (size_t i = 0; i < n; ++i)
                                            sum += d.decodeDouble();
                                });
    return sum;
}

void BM_EncodeDoubles(benchmark::State &state)
{
    QTemporaryDir dir;
    for (auto _ : state)
        writeValues(dir.filePath("values.Kvp"));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCount));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kCount) * 8);
}

void BM_DecodeDoubles(benchmark::State &state, const char *readerSchema)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("values.Kvp");
    writeValues(path);
    for (auto _ : state)
        benchmark::DoNotOptimize(readValues(path, readerSchema));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCount));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kCount) * 8);
}

} // namespace

BENCHMARK(BM_EncodeDoubles)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeDoubles, plain, kSchema)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeDoubles, resolving, kNewerSchema)->Unit(benchmark::kMillisecond);
