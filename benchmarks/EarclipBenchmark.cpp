#include "model/algorithms/earclip/EarClipper.h"
#include "model/algorithms/earclip/Triangulation.h"
#include "tests/model/algorithms/RandomPolygons.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <limits>
#include <string>

using namespace algorithms::earclip;

namespace {

// Arguments: vertices of the outer ring, holes.
SectionList polygonFor(const benchmark::State &state)
{
    return korvenda::test::randomPolygon(std::size_t(state.range(0)), std::size_t(state.range(1)), true, 7);
}

void BM_EarclipTriangulate(benchmark::State &state)
{
    const SectionList sections = polygonFor(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(triangulate(sections));
}

void BM_EarclipChecks(benchmark::State &state)
{
    const SectionList sections = polygonFor(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(checkSections(sections));
}

void BM_EarclipClipping(benchmark::State &state)
{
    const SectionList sections = polygonFor(state);
    EarClipper clipper;
    for (auto _ : state)
        benchmark::DoNotOptimize(clipper.run(sections));
}

void BM_EarclipClippingPlainScan(benchmark::State &state)
{
    const SectionList sections = polygonFor(state);
    EarClipper clipper;
    clipper.setIndexThreshold(std::numeric_limits<std::size_t>::max());
    for (auto _ : state)
        benchmark::DoNotOptimize(clipper.run(sections));
}

void sizes(benchmark::internal::Benchmark *b)
{
    for (int vertices : {100, 1000, 10000}) {
        for (int holes : {0, 10})
            b->Args({vertices, holes});
    }
    b->Unit(benchmark::kMicrosecond);
}

} // namespace

BENCHMARK(BM_EarclipTriangulate)->Apply(sizes);
BENCHMARK(BM_EarclipChecks)->Apply(sizes);
BENCHMARK(BM_EarclipClipping)->Apply(sizes);
BENCHMARK(BM_EarclipClippingPlainScan)->Apply(sizes);

// --dump-rings=DIR writes the benchmark's polygons as JSON (rings_<vertices>_<holes>.json)
// so that the comparison script feeds a peer the very same rings.
int main(int argc, char **argv)
{
    const std::string flag = "--dump-rings=";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind(flag, 0) != 0)
            continue;
        const std::string dir = arg.substr(flag.size());
        for (int vertices : {100, 1000, 10000}) {
            for (int holes : {0, 10}) {
                const SectionList sections = korvenda::test::randomPolygon(std::size_t(vertices), std::size_t(holes), true, 7);
                std::ofstream out(dir + "/rings_" + std::to_string(vertices) + "_" + std::to_string(holes) + ".json");
                out.precision(9);
                out << "[";
                for (std::size_t k = 0; k < sections.size(); ++k) {
                    out << (k ? ",[" : "[");
                    for (std::size_t p = 0; p < sections[k].size(); ++p)
                        out << (p ? "," : "") << "[" << sections[k][p][0] << "," << sections[k][p][1] << "]";
                    out << "]";
                }
                out << "]";
            }
        }
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
