#include "crs/CrsUtils.h"
#include "crs/HolmvarenCRSDatabase.h"
#include "crs/HolmvarenCRSTransformer.h"

#include <benchmark/benchmark.h>

namespace {

HolmvarenCRS epsg(const char *code)
{
    static const bool registered = [] {
        HolmvarenCRS::Database::addSearchPath(CrsUtils::systemCrsDataFolder());
        return true;
    }();
    (void)registered;
    return HolmvarenCRS::fromAuthorityCode(QStringLiteral("EPSG"), QString::fromLatin1(code));
}

// Per-point cost of a normalised transformer through an NTv2 grid.
void transformThroughGrid(benchmark::State &state)
{
    const auto operations =
        HolmvarenCRS::Operation::list(epsg("4314"), epsg("25832"), HolmvarenCRS::Operation::ListContext());
    HolmvarenCRS::Transformer::OpNorm recipe(operations.front());
    recipe.normalizeSourceAxes = recipe.normalizeTargetAxes = recipe.normalizeTargetUnits = true;
    const HolmvarenCRS::Transformer transformer(recipe);
    HolmvarenCRS::Transformer::Point point{9.18, 48.78, 0, 0};
    for (auto _ : state) {
        point[0] = 9.18 + 1e-6 * double(state.iterations() % 1000);
        benchmark::DoNotOptimize(transformer.transform(point));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(transformThroughGrid);

// One operation search, as done once per choice of CRSs.
void searchOperations(benchmark::State &state)
{
    const HolmvarenCRS source = epsg("4314");
    const HolmvarenCRS target = HolmvarenCRS::compound(epsg("25832"), epsg("7837"));
    for (auto _ : state)
        benchmark::DoNotOptimize(
            HolmvarenCRS::Operation::list(source, target, HolmvarenCRS::Operation::ListContext()));
}
BENCHMARK(searchOperations)->Unit(benchmark::kMillisecond);

} // namespace
