#include "align/cyclesync/DirectionGraphTopology.h"

#include <gtest/gtest.h>

#include <tbb/task_arena.h>

#include <random>

using align::BuildBalancedChunks;
using align::BuildDirectionGraphTopology;
using Chunks = std::vector<mvg::Pair>;

TEST(DirectionGraphTopologyTest, BalancedChunksKnownSplits)
{
    struct Case
    {
        std::vector<double> costs;
        unsigned threads;
        Chunks expected;
    } cases[] = {
        {std::vector<double>(10, 0.0), 1, {{0, 2}, {2, 5}, {5, 7}, {7, 10}}},
        {std::vector<double>(10, -1.0), 1, {{0, 2}, {2, 5}, {5, 7}, {7, 10}}},
        {{3, 1, 1, 1, 1, 1, 1, 1}, 1, {{0, 1}, {1, 4}, {4, 7}, {7, 8}}},
        {{0, 0, 5, 0}, 1, {{0, 3}, {3, 4}}},
        {{0, 0, 5, 0}, 16, {{0, 3}, {3, 4}}},
        {{NAN, 2, NAN, 2}, 1, {{0, 2}, {2, 4}}},
        {{}, 4, {}},
        {{7}, 8, {{0, 1}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(BuildBalancedChunks(c.costs, c.threads), c.expected) << c.costs.size() << " items";
}

TEST(DirectionGraphTopologyTest, CompleteGraphOnFourPoses)
{
    std::map<mvg::Pair, Eigen::Vector3d> dirs;
    for (mvg::IndexT a : {7u, 3u, 12u, 20u})
        for (mvg::IndexT b : {7u, 3u, 12u, 20u})
            if (a != b)
                dirs[{a, b}] = Eigen::Vector3d::UnitX(); // both orientations of every pair
    const auto topo = BuildDirectionGraphTopology(dirs);
    EXPECT_EQ(topo.poses, (std::vector<mvg::IndexT>{3, 7, 12, 20}));
    EXPECT_EQ(topo.pose_index.at(7), 1);
    EXPECT_EQ(topo.pose_index.at(12), 2);
    ASSERT_EQ(topo.edges.size(), 6u);
    EXPECT_EQ(topo.edges.front(), mvg::Pair(3, 7));
    const std::vector<std::array<int, 3>> order{{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 2, 3}};
    ASSERT_EQ(topo.triangles.size(), 4u);
    for (std::size_t t = 0; t < 4; ++t)
    {
        const auto &tri = topo.triangles[t];
        EXPECT_EQ((std::array<int, 3>{tri.pose_a, tri.pose_b, tri.pose_c}), order[t]);
        EXPECT_EQ(topo.edges[tri.edge_ab], mvg::Pair(topo.poses[tri.pose_a], topo.poses[tri.pose_b]));
        EXPECT_EQ(topo.edges[tri.edge_bc], mvg::Pair(topo.poses[tri.pose_b], topo.poses[tri.pose_c]));
        EXPECT_EQ(topo.edges[tri.edge_ac], mvg::Pair(topo.poses[tri.pose_a], topo.poses[tri.pose_c]));
    }
    for (const auto &list : topo.edge_triangles)
        EXPECT_EQ(list.size(), 2u);
    EXPECT_EQ(topo.adjacency[0], (std::vector<std::pair<int, int>>{{1, 0}, {2, 1}, {3, 2}}));
}

TEST(DirectionGraphTopologyTest, GraphsWithoutCyclesAndEmptyMaps)
{
    const auto empty = BuildDirectionGraphTopology({});
    EXPECT_TRUE(empty.poses.empty() && empty.edges.empty() && empty.triangles.empty() && empty.adjacency.empty() &&
                empty.edge_triangles.empty());
    const Eigen::Vector3d z = Eigen::Vector3d::Zero();
    std::map<mvg::Pair, Eigen::Vector3d> path{{{1, 2}, z}, {{2, 3}, z}, {{3, 4}, z}, {{2, 9}, z}};
    const auto topo = BuildDirectionGraphTopology(path);
    EXPECT_TRUE(topo.triangles.empty());
    ASSERT_EQ(topo.edge_triangles.size(), 4u);
    for (const auto &list : topo.edge_triangles)
        EXPECT_TRUE(list.empty());
}

TEST(DirectionGraphTopologyTest, TrianglesDoNotDependOnThreads)
{
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> pose(0, 59);
    std::map<mvg::Pair, Eigen::Vector3d> dirs;
    for (int n = 0; n < 600; ++n)
    {
        const int a = pose(rng), b = pose(rng);
        if (a != b)
            dirs[{static_cast<mvg::IndexT>(a), static_cast<mvg::IndexT>(b)}] = Eigen::Vector3d::UnitZ();
    }
    align::DirectionGraphTopology one, eight;
    tbb::task_arena(1).execute([&] { one = BuildDirectionGraphTopology(dirs); });
    tbb::task_arena(8).execute([&] { eight = BuildDirectionGraphTopology(dirs); });
    ASSERT_EQ(one.triangles.size(), eight.triangles.size());
    ASSERT_GT(one.triangles.size(), 100u);
    for (std::size_t t = 0; t < one.triangles.size(); ++t)
    {
        const auto &x = one.triangles[t], &y = eight.triangles[t];
        EXPECT_TRUE(x.pose_a == y.pose_a && x.pose_b == y.pose_b && x.pose_c == y.pose_c && x.edge_ab == y.edge_ab &&
                    x.edge_bc == y.edge_bc && x.edge_ac == y.edge_ac);
        if (t > 0)
        {
            const auto &p = one.triangles[t - 1];
            EXPECT_LT(std::tie(p.pose_a, p.pose_b, p.pose_c), std::tie(x.pose_a, x.pose_b, x.pose_c));
        }
    }
    EXPECT_EQ(one.edge_triangles, eight.edge_triangles);
}
