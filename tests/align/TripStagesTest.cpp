#include "align/trip/GlobalSfM_TriP_Engine.h"
#include "tests/align/SyntheticDirectionMaps.h"
#include "tests/align/TripTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using align::GlobalSfM_TriP_Engine;
using align::GlobalSfM_TriP_Options;

namespace {

std::vector<int> poolTriangles(const GlobalSfM_TriP_Engine &engine, int e)
{
    std::vector<int> out;
    for (auto p = engine.edge_pool_offsets[e]; p < engine.edge_pool_offsets[e + 1]; ++p)
        out.push_back(engine.edge_pool_entries[p].triangle);
    return out;
}

} // namespace

// A wheel: hub 0 and a ring of seven cameras at irregular angles gives exactly seven triangles.
TEST(TripPrefilter, SevenCandidatesDropTheSmallestSineAndRescueItLightly)
{
    const double angles[7] = {0.0, 0.5, 1.6, 2.2, 3.3, 4.0, 5.3};
    std::map<mvg::IndexT, Eigen::Vector3d> centres{{0, {0, 0, 0.3}}};
    std::vector<mvg::Pair> keys;
    for (int r = 0; r < 7; ++r) {
        centres[r + 1] = Eigen::Vector3d(std::cos(angles[r]), std::sin(angles[r]), 0.0);
        keys.push_back({0, static_cast<mvg::IndexT>(r + 1)});
        keys.push_back({static_cast<mvg::IndexT>(r + 1), static_cast<mvg::IndexT>((r + 1) % 7 + 1)});
    }
    GlobalSfM_TriP_Engine::PriorMap priors;
    for (const auto &key : keys)
        priors[key] = 0.4;
    GlobalSfM_TriP_Options options;
    options.trip_min_sine = 1.0; // the 15th percentile decides
    GlobalSfM_TriP_Engine engine(korvenda::test::tripDirectionsOf(centres, keys), priors, options, false);

    std::vector<GlobalSfM_TriP_Engine::RawTriangleRecord> raw;
    engine.EnumerateRawTriangles(raw);
    ASSERT_EQ(raw.size(), 7u);
    std::vector<double> sines;
    for (const auto &r : raw)
        sines.push_back(r.min_sine);
    const auto smallest = std::min_element(sines.begin(), sines.end()) - sines.begin();

    engine.PrefilterTriangles();
    ASSERT_EQ(engine.triangles.size(), 7u); // six retained, the seventh rescued
    for (int t = 0; t < 6; ++t)
        EXPECT_NEAR(engine.triangles[t].weight, 0.4, 1e-12);
    const align::RetainedTriangle &rescued = engine.triangles[6];
    EXPECT_EQ(rescued.weight, 0.001);
    EXPECT_EQ(std::min({rescued.i, rescued.j, rescued.k}), raw[smallest].i);
    EXPECT_EQ(std::max({rescued.i, rescued.j, rescued.k}), raw[smallest].k);

    options.trip_coverage_rescue = false;
    GlobalSfM_TriP_Engine strict(korvenda::test::tripDirectionsOf(centres, keys), priors, options, false);
    strict.PrefilterTriangles();
    EXPECT_EQ(strict.triangles.size(), 6u);
}

TEST(TripPrefilter, PerEdgeCapKeepsTheHeaviestTriangles)
{
    // Seventy apices on edge (0, 1); apex a's prior rises with a, so apices 0..5 are the lightest.
    std::map<mvg::IndexT, Eigen::Vector3d> centres{{0, {0, 0, 0}}, {1, {1, 0, 0}}};
    std::vector<mvg::Pair> keys{{0, 1}};
    GlobalSfM_TriP_Engine::PriorMap priors;
    for (int a = 0; a < 70; ++a) {
        const mvg::IndexT id = static_cast<mvg::IndexT>(a + 2);
        centres[id] = Eigen::Vector3d(0.3 + 0.005 * a, 1.0, 0.02 * a);
        keys.push_back({0, id});
        keys.push_back({1, id});
        priors[{0, id}] = 0.5 + 0.005 * a;
    }
    GlobalSfM_TriP_Options options;
    options.trip_min_sine = 0.0;
    GlobalSfM_TriP_Engine engine(korvenda::test::tripDirectionsOf(centres, keys), priors, options, false);
    engine.PrefilterTriangles();
    ASSERT_EQ(engine.triangles.size(), 70u);
    const int shared = engine.FindEdgeId(0, 1);
    std::vector<int> expected(64);
    for (int t = 0; t < 64; ++t)
        expected[t] = t + 6;
    EXPECT_EQ(poolTriangles(engine, shared), expected);
    EXPECT_EQ(poolTriangles(engine, engine.FindEdgeId(0, 2)), std::vector<int>{0});
}

TEST(TripTriangleGraph, AdmissionAndComponents)
{
    // Two triangles sharing edge (0,1) whose log sines differ by more than the gate of 8.
    const std::map<mvg::IndexT, Eigen::Vector3d> centres{
        {0, {0, 0, 0}}, {1, {1, 0, 0}}, {2, {0, 1, 0}}, {3, {0, 0, 1}}};
    GlobalSfM_TriP_Engine engine(korvenda::test::tripDirectionsOf(centres, {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}}), {},
                                 GlobalSfM_TriP_Options{}, false);
    engine.triangles.resize(3);
    engine.edge_pool_offsets = {0, 2, 3, 4, 5, 6};
    engine.edge_pool_entries = {{0, 0.0, 1.0}, {1, -8.05, 1.0}, {0, 0.0, 1.0}, {1, 0.0, 1.0}, {2, 0.0, 1.0}, {2, 0.0, 1.0}};
    engine.BuildTriangleGraph();
    EXPECT_EQ(engine.triangle_graph_edge_count, 0);
    EXPECT_EQ(engine.max_pair_weight, 1.0);
    EXPECT_EQ(engine.triangle_component, (std::vector<int>{0, 0, 1}));
    EXPECT_EQ(engine.component_count, 2);

    // Triangles 0 and 2 share an edge, 1 stands alone: labels 0, 1, 0.
    engine.edge_pool_entries = {{0, 0.0, 0.5}, {2, 0.05, 0.5}, {0, 0.0, 1.0}, {1, 0.0, 1.0}, {2, 0.0, 1.0}, {1, 0.0, 1.0}};
    engine.BuildTriangleGraph();
    EXPECT_EQ(engine.triangle_graph_edge_count, 1);
    EXPECT_DOUBLE_EQ(engine.max_pair_weight, 0.25);
    EXPECT_EQ(engine.triangle_component, (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(engine.component_triangle_count, (std::vector<std::int64_t>{2, 1}));
}

TEST(TripStages, SyntheticMapGivesOneCoveredComponent)
{
    korvenda::test::DirectionMapOptions mapOptions;
    mapOptions.poses = 200;
    mapOptions.neighbours = 8;
    const auto synthetic = korvenda::test::makeDirectionMap(mapOptions);
    GlobalSfM_TriP_Engine engine(synthetic.directions, {}, GlobalSfM_TriP_Options{}, false);
    engine.PrefilterTriangles();
    engine.BuildTriangleGraph();
    ASSERT_FALSE(engine.triangles.empty());
    EXPECT_GT(engine.triangle_graph_edge_count, 0);
    EXPECT_EQ(engine.component_count, 1);
    for (int e = 0; e < engine.m; ++e) {
        const auto size = engine.edge_pool_offsets[e + 1] - engine.edge_pool_offsets[e];
        if (size == 0) { // only an edge that closes no triangle at all may stay without one
            EXPECT_LT(engine.FindBestClosingTriangle(engine.edge_endpoints(e, 0), e, 1e-6, 1e9).i, 0) << "edge " << e;
        }
        EXPECT_LE(size, 64 + 1) << "edge " << e;
    }

    // A chordless ring has no triangle at all.
    std::map<mvg::IndexT, Eigen::Vector3d> ring;
    std::vector<mvg::Pair> keys;
    for (int r = 0; r < 6; ++r) {
        ring[r] = Eigen::Vector3d(std::cos(r), std::sin(r), 0.0);
        keys.push_back({static_cast<mvg::IndexT>(r), static_cast<mvg::IndexT>((r + 1) % 6)});
    }
    GlobalSfM_TriP_Engine chordless(korvenda::test::tripDirectionsOf(ring, keys), {}, GlobalSfM_TriP_Options{}, false);
    chordless.PrefilterTriangles();
    chordless.BuildTriangleGraph();
    EXPECT_TRUE(chordless.triangles.empty());
    EXPECT_EQ(chordless.triangle_graph_edge_count, 0);
}
