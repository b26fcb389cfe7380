#include "camera/mvg/graph/CleanGraph.h"

#include <gtest/gtest.h>

#include <string>

using mvg::IndexT;
using mvg::Pair_Set;

TEST(CleanGraphKeepLargestBiEdge, KnownAnswers)
{
    struct Case
    {
        const char *name;
        Pair_Set pairs;
        std::set<IndexT> expected;
        std::string out;
    };
    const Case cases[] = {
        {"empty", {}, {}, "\nCleanGraph_KeepLargestBiEdge_Nodes():: => connected Component: 0\n"},
        {"single edge: two bridged singletons, highest id wins",
         {{1, 2}},
         {2},
         "\nCleanGraph_KeepLargestBiEdge_Nodes():: => connected Component: 2\nConnected component of size: 1\n"
         "Connected component of size: 1\n"},
        {"parallel edges are no bridge", {{1, 2}, {2, 1}}, {1, 2}, ""},
        {"two triangles joined by a bridge: the one holding the highest id",
         {{1, 2}, {2, 3}, {1, 3}, {3, 4}, {4, 5}, {5, 6}, {4, 6}},
         {4, 5, 6},
         "\nCleanGraph_KeepLargestBiEdge_Nodes():: => connected Component: 2\nConnected component of size: 3\n"
         "Connected component of size: 3\n"},
        {"larger component wins over higher ids",
         {{1, 2}, {2, 3}, {3, 4}, {4, 1}, {4, 10}, {10, 11}, {11, 12}, {12, 10}},
         {1, 2, 3, 4},
         ""},
        {"pendant path and a disconnected cycle",
         {{1, 2}, {2, 3}, {3, 1}, {3, 7}, {7, 8}, {20, 21}, {21, 22}, {22, 20}, {22, 23}, {23, 24}, {24, 22}},
         {20, 21, 22, 23, 24},
         "\nCleanGraph_KeepLargestBiEdge_Nodes():: => connected Component: 4\nConnected component of size: 3\n"
         "Connected component of size: 1\nConnected component of size: 1\nConnected component of size: 5\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStdout();
        const std::set<IndexT> kept = mvg::graph::CleanGraph_KeepLargestBiEdge_Nodes(c.pairs);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(kept, c.expected);
        if (!c.out.empty()) {
            EXPECT_EQ(out, c.out);
        }
    }
}

TEST(CleanGraphKeepLargestBiEdge, LongCycleWithChords)
{
    // A ring of 2,000 ids (deep search, no recursion) with a pendant tree hanging off it.
    Pair_Set pairs;
    for (IndexT k = 0; k < 2000; ++k)
        pairs.insert({k, (k + 1) % 2000});
    for (IndexT k = 0; k < 500; ++k)
        pairs.insert({k == 0 ? 0 : 5000 + k - 1, 5000 + k});
    testing::internal::CaptureStdout();
    const std::set<IndexT> kept = mvg::graph::CleanGraph_KeepLargestBiEdge_Nodes(pairs);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(kept.size(), 2000u);
    EXPECT_EQ(*kept.rbegin(), 1999u);
}
