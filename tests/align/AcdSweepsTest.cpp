#include "tests/align/AcdTestGraph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <sstream>

using namespace mvg::sfm::acd;
using namespace korvenda::test;

namespace {

std::vector<std::string> linesMatching(const std::string &log, const std::string &pattern)
{
    std::vector<std::string> out;
    std::istringstream in(log);
    std::string line;
    const std::regex re(pattern);
    while (std::getline(in, line))
        if (std::regex_search(line, re))
            out.push_back(line);
    return out;
}

SyntheticRotationScene exactScene(int poses)
{
    SyntheticRotationOptions o;
    o.poses = poses;
    o.seed = 11;
    return makeSyntheticRotationScene(o);
}

} // namespace

TEST(AcdShuffle, BoundedUniformAndSeeded)
{
    std::mt19937 g(0);
    for (uint32_t bound : {1u, 2u, 3u, 7u, 1000u, 0x80000001u})
        for (int k = 0; k < 100; ++k)
            EXPECT_LT(BoundedDraw(g, bound), bound);

    // Each of the 6 orders of 3 nodes within 5 % of 1/6 over 60,000 shuffles.
    std::map<std::vector<int>, int> counts;
    std::mt19937 generator(42);
    for (int k = 0; k < 60000; ++k) {
        std::vector<int> order{0, 1, 2};
        ShuffleNodeOrder(order, generator);
        ++counts[order];
    }
    ASSERT_EQ(counts.size(), 6u);
    for (const auto &entry : counts)
        EXPECT_NEAR(entry.second, 10000, 500);

    std::mt19937 a(7), b(7);
    std::vector<int> x(50), y(50);
    std::iota(x.begin(), x.end(), 0);
    y = x;
    ShuffleNodeOrder(x, a);
    ShuffleNodeOrder(y, b);
    EXPECT_EQ(x, y);
}

TEST(AcdSweeps, SpanningTreeStartOfAnExactGraph)
{
    const SyntheticRotationScene scene = exactScene(40);
    AcdFixture f(scene.relatives);
    const Rotations start = ComputeSpanningTreeStart(f.graph);
    const Rotations truth = anchoredTruth(scene, f.graph);
    for (int k = 0; k < f.graph.N; ++k)
        EXPECT_LT((start[k] - truth[k]).norm(), 1e-12) << k;

    // From that start the first sweep changes nothing and the run converges at once.
    mvg::sfm::ACDOptions o;
    AcdFixture verbose(scene.relatives, o, {}, {}, true);
    Rotations R = start;
    testing::internal::CaptureStdout();
    RunACDSweeps(*verbose.ctx, verbose.graph.Ciso, R, "ISO");
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(linesMatching(log, "Converged at iter 1$").size(), 1u) << log;
    EXPECT_EQ(log.rfind("[ACD:ISO] Iter 1 / 300  max_delta=", 0), 0u) << log;
}

TEST(AcdSweeps, ConvergesFromIdentityAndIsRepeatable)
{
    const SyntheticRotationScene scene = exactScene(60);
    AcdFixture f(scene.relatives);
    Rotations first(f.graph.N, Matrix3d::Identity());
    Rotations second = first;
    RunACDSweeps(*f.ctx, f.graph.Ciso, first, "ISO");
    RunACDSweeps(*f.ctx, f.graph.Ciso, second, "ISO");
    EXPECT_EQ(first, second);
    AnchorFirstRotation(first);
    EXPECT_LT(medianError(scene, f.graph, first), 1e-6);
}

TEST(AcdSweeps, SweepLinesWithoutConvergence)
{
    const SyntheticRotationScene scene = exactScene(20);
    mvg::sfm::ACDOptions o;
    o.acd_max_sweeps = 60;
    o.acd_tolerance = 0.0;
    AcdFixture f(scene.relatives, o, {}, {}, true);
    Rotations R(f.graph.N, Matrix3d::Identity());
    testing::internal::CaptureStdout();
    RunACDSweeps(*f.ctx, f.graph.Caniso, R, "ANISO-paper");
    const std::vector<std::string> lines = linesMatching(testing::internal::GetCapturedStdout(), "");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("[ACD:ANISO-paper] Iter 25 / 60  max_delta=", 0), 0u);
    EXPECT_EQ(lines[1].rfind("[ACD:ANISO-paper] Iter 50 / 60  max_delta=", 0), 0u);
}

TEST(AcdRestarts, CandidateCountsAndAnchoring)
{
    const SyntheticRotationScene scene = exactScene(15);
    struct Case
    {
        bool spanningTree;
        int starts;
        int candidates;
    };
    for (const Case &c : {Case{true, 1, 2}, Case{false, 3, 3}, Case{false, 1, 1}}) {
        mvg::sfm::ACDOptions o;
        o.acd_spanning_tree_start = c.spanningTree;
        o.acd_num_starts = c.starts;
        AcdFixture f(scene.relatives, o, {}, {}, true);
        Rotations R(f.graph.N, Matrix3d::Identity());
        testing::internal::CaptureStdout();
        SolveACDWithRestarts(*f.ctx, f.graph.Ciso, R, "ISO");
        const std::vector<std::string> lines =
            linesMatching(testing::internal::GetCapturedStdout(), "^\\[ACD:ISO\\] restart ");
        ASSERT_EQ(int(lines.size()), c.candidates);
        for (int k = 0; k < c.candidates; ++k)
            EXPECT_EQ(lines[k].rfind("[ACD:ISO] restart " + std::to_string(k + 1) + "/" + std::to_string(c.candidates)
                                         + "  objective=",
                                     0),
                      0u);
        EXPECT_TRUE(R[0].isApprox(Matrix3d::Identity(), 1e-15));
        EXPECT_EQ(f.ctx->spanningTreeStart.empty(), !c.spanningTree);
    }

    // No sweep: the start is only anchored.
    mvg::sfm::ACDOptions o;
    o.acd_max_sweeps = 0;
    o.acd_spanning_tree_start = false;
    AcdFixture f(scene.relatives, o);
    Rotations R;
    for (mvg::IndexT id : f.graph.poseIds)
        R.push_back(scene.truth[id]);
    SolveACDWithRestarts(*f.ctx, f.graph.Ciso, R, "ISO");
    const Rotations truth = anchoredTruth(scene, f.graph);
    for (int k = 0; k < f.graph.N; ++k)
        EXPECT_LT((R[k] - truth[k]).norm(), 1e-14);
}

TEST(AcdSweeps, SpanningTreeTakesHeavyEdgesThenLowIndices)
{
    // An inconsistent triangle: edge 2 (0-2) disagrees with the path 0-1-2.
    const Matrix3d R01 = rotationFromVector(Vector3d(0.1, 0, 0));
    const Matrix3d R12 = rotationFromVector(Vector3d(0, 0.2, 0));
    const Matrix3d R02 = rotationFromVector(Vector3d(0, 0, 0.3));
    struct Case
    {
        std::vector<float> weights;
        Matrix3d expected2;
        Matrix3d expected1;
    };
    const Case cases[] = {
        {{1, 1, 1}, R12 * R01, R01},                 // equal weights: edges 0 and 1
        {{1, 0.5f, 2}, R02, R01},                    // heaviest edge 2, then edge 0
        {{0.5f, 1, 2}, R02, R12.transpose() * R02},  // edges 2 and 1
    };
    for (const Case &c : cases) {
        const RelativeRotations r{RelativeRotation(0, 1, R01, c.weights[0]), RelativeRotation(1, 2, R12, c.weights[1]),
                                  RelativeRotation(0, 2, R02, c.weights[2])};
        AcdFixture f(r);
        const Rotations start = ComputeSpanningTreeStart(f.graph);
        EXPECT_EQ(start[0], Matrix3d::Identity());
        EXPECT_TRUE(start[1].isApprox(c.expected1, 1e-14));
        EXPECT_TRUE(start[2].isApprox(c.expected2, 1e-14));
    }
}
