#include "crs/HolmvarenCRSTransformer.h"

#include "tests/crs/CrsTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using korvenda::test::epsg;

// CRS construction, searches and grid look-ups share one PROJ database
// context; the model serialises them, so threads may overlap.
TEST(HolmvarenCRSThreads, ConcurrentSearchesAndTransforms)
{
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < 5; ++i) {
                const HolmvarenCRS target = epsg(t % 2 ? "32633" : "25833");
                const auto operations =
                    HolmvarenCRS::Operation::list(epsg("4326"), target, HolmvarenCRS::Operation::ListContext());
                if (operations.empty()) {
                    ++failures;
                    continue;
                }
                operations.front().grids();
                HolmvarenCRS::Transformer::OpNorm recipe(operations.front());
                recipe.normalizeSourceAxes = true;
                const HolmvarenCRS::Transformer transformer(recipe);
                const auto out = transformer.transform({15, 45, 0, 0});
                if (std::abs(out[0] - 500000.0) > 1.0)
                    ++failures;
            }
        });
    }
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(failures, 0);
}
