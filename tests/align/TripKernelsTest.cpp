#include "align/trip/GlobalSfM_TriP_Engine.h"
#include "tests/align/SyntheticDirectionMaps.h"
#include "tests/align/TripTestSupport.h"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>

using align::ComputeAcceptanceMetric;
using align::EdgeResidualRecord;
using align::GlobalSfM_TriP_Engine;
using align::PoolEntry;
using align::RetainedTriangle;

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Cameras 0..3; triangles T0 = (0,1,2) and T1 = (0,1,3) share edge 0 = (0,1). Edges in key
// order: (0,1)=0, (0,2)=1, (0,3)=2, (1,2)=3, (1,3)=4. The shared edge gets the two log sines,
// every other pool holds only its own triangle.
GlobalSfM_TriP_Engine makeTwoTriangleEngine(double log0, double log1, double weight0 = 1.0, double weight1 = 1.0)
{
    const std::map<mvg::IndexT, Eigen::Vector3d> centres{
        {0, {0, 0, 0}}, {1, {1, 0, 0}}, {2, {0, 1, 0}}, {3, {0, 0, 1}}};
    GlobalSfM_TriP_Engine engine(korvenda::test::tripDirectionsOf(centres, {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}}), {},
                                 align::GlobalSfM_TriP_Options{}, false);
    RetainedTriangle t0{0, 1, 2, 0, 3, 1, std::exp(log0), 0.7, 0.7, 0.0, weight0};
    RetainedTriangle t1{0, 1, 3, 0, 4, 2, std::exp(log1), 0.7, 0.7, 0.0, weight1};
    engine.triangles = {t0, t1};
    const double l7 = std::log(0.7);
    engine.edge_pool_offsets = {0, 2, 3, 4, 5, 6};
    engine.edge_pool_entries = {{0, log0, std::sqrt(weight0)}, {1, log1, std::sqrt(weight1)}, {0, l7, 1.0},
                                {1, l7, 1.0},                  {0, l7, 1.0},                  {1, l7, 1.0}};
    engine.triangle_component = {0, 0};
    engine.component_triangle_count = {2};
    engine.component_count = 1;
    engine.max_pair_weight = 1.0;
    return engine;
}

} // namespace

TEST(TripViewGraph, ExtractionTable)
{
    const std::map<mvg::IndexT, Eigen::Vector3d> centres{{10, {0, 0, 0}}, {4, {3, 0, 0}}, {25, {0, 4, 0}}};
    GlobalSfM_TriP_Engine::DirectionMap map = korvenda::test::tripDirectionsOf(centres, {{10, 4}, {10, 25}, {4, 25}});
    map[{25, 10}] = Eigen::Vector3d(5, 5, 5); // reversed duplicate of (10, 25): dropped
    const GlobalSfM_TriP_Engine::PriorMap priors{{{10, 4}, 1.7}, {{25, 10}, -0.2}, {{4, 25}, kNaN}};
    GlobalSfM_TriP_Engine engine(map, priors, align::GlobalSfM_TriP_Options{}, false);

    ASSERT_EQ(engine.n, 3);
    ASSERT_EQ(engine.m, 3);
    EXPECT_EQ(engine.pose_to_camera.at(4), 0);
    EXPECT_EQ(engine.pose_to_camera.at(10), 1);
    EXPECT_EQ(engine.pose_to_camera.at(25), 2);
    EXPECT_EQ(engine.camera_to_pose.at(2), 25u);

    // Keys in order: (4,25) -> edge 0, (10,4) -> edge 1 stored (0,1) negated, (10,25) -> edge 2.
    struct Row { int first, second; double prior; };
    const Row rows[] = {{0, 2, 1.0}, {0, 1, 1.0}, {1, 2, 0.0}};
    for (int e = 0; e < 3; ++e) {
        SCOPED_TRACE(e);
        EXPECT_EQ(engine.edge_endpoints(e, 0), rows[e].first);
        EXPECT_EQ(engine.edge_endpoints(e, 1), rows[e].second);
        EXPECT_DOUBLE_EQ(engine.edge_prior_weight[e], rows[e].prior);
        const Eigen::Vector3d truth = (centres.at(engine.camera_to_pose.at(rows[e].second)) -
                                       centres.at(engine.camera_to_pose.at(rows[e].first))).normalized();
        EXPECT_LT((engine.edge_directions.col(e) - truth).norm(), 1e-15);
    }
    const std::vector<std::pair<int, int>> incidence0{{1, 1}, {2, 0}};
    EXPECT_EQ(engine.camera_incidence[0], incidence0);
    EXPECT_EQ(engine.camera_neighbors[0], (std::vector<int>{1, 2}));
}

TEST(TripViewGraph, ZeroDirectionAndEmptyMap)
{
    GlobalSfM_TriP_Engine::DirectionMap map{{{9, 2}, Eigen::Vector3d::Zero()}};
    GlobalSfM_TriP_Engine engine(map, {}, align::GlobalSfM_TriP_Options{}, false);
    ASSERT_EQ(engine.m, 1);
    EXPECT_EQ(engine.edge_directions.col(0).norm(), 0.0);
    EXPECT_EQ(engine.edge_endpoints(0, 0), 0);

    GlobalSfM_TriP_Engine empty({}, {}, align::GlobalSfM_TriP_Options{}, false);
    EXPECT_EQ(empty.n, 0);
    EXPECT_EQ(empty.m, 0);
    std::vector<GlobalSfM_TriP_Engine::RawTriangleRecord> raw{{}};
    empty.EnumerateRawTriangles(raw);
    EXPECT_TRUE(raw.empty());
}

TEST(TripViewGraph, EdgeLookupIsSymmetric)
{
    GlobalSfM_TriP_Engine engine = makeTwoTriangleEngine(0.0, 0.0);
    EXPECT_EQ(engine.FindEdgeId(1, 3), 4);
    EXPECT_EQ(engine.FindEdgeId(3, 1), 4);
    EXPECT_EQ(engine.FindEdgeId(2, 3), -1);
    EXPECT_EQ(engine.FindEdgeId(1, 1), -1);
    EXPECT_EQ(engine.EdgeDirection(3, 1), -engine.EdgeDirection(1, 3));
    EXPECT_EQ(engine.EdgeDirection(2, 3), Eigen::Vector3d::Zero());
}

TEST(TripTriangles, ClosingTriangleKnownAnswers)
{
    const double h = std::sqrt(3.0) / 2.0;
    const std::map<mvg::IndexT, Eigen::Vector3d> centres{
        {0, {0, 0, 0}}, {1, {1, 0, 0}}, {2, {0.5, h, 0}}, {3, {0.5, -h, 0}}, {4, {0.5, 0.0, 0.0}}};
    // Two equilateral triangles 0-1-2 and 0-1-3, and a flat one 0-1-4.
    GlobalSfM_TriP_Engine engine(
        korvenda::test::tripDirectionsOf(centres, {{0, 1}, {0, 2}, {1, 2}, {0, 3}, {1, 3}, {0, 4}, {1, 4}}), {},
        align::GlobalSfM_TriP_Options{}, false);

    const RetainedTriangle best = engine.FindBestClosingTriangle(0, -1, 1e-4, 0.5);
    EXPECT_EQ(best.i, 0);
    EXPECT_EQ(best.j, 1); // equal residuals: the smaller (d, c) wins
    EXPECT_EQ(best.k, 2);
    EXPECT_NEAR(best.closure, 0.0, 1e-15);
    for (double s : {best.sine_k, best.sine_i, best.sine_j})
        EXPECT_NEAR(s, h, 1e-15);

    const RetainedTriangle required = engine.FindBestClosingTriangle(0, engine.FindEdgeId(1, 3), 1e-4, 0.5);
    EXPECT_EQ(required.k, 3);
    const RetainedTriangle flatOnly = engine.FindBestClosingTriangle(4, -1, 1e-4, 0.5);
    EXPECT_EQ(flatOnly.i, -1); // 0-1-4 is collinear
    EXPECT_EQ(flatOnly.closure, kInf);
}

TEST(TripTriangles, EnumerationOrderAndThreadIndependence)
{
    const std::map<mvg::IndexT, Eigen::Vector3d> centres{
        {0, {0, 0, 0}}, {1, {1, 0, 0}}, {2, {0, 1, 0}}, {3, {0, 0, 1}}};
    GlobalSfM_TriP_Engine k4(korvenda::test::tripDirectionsOf(centres, {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}}), {},
                             align::GlobalSfM_TriP_Options{}, false);
    std::vector<GlobalSfM_TriP_Engine::RawTriangleRecord> raw;
    k4.EnumerateRawTriangles(raw);
    const int expected[4][3] = {{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 2, 3}};
    ASSERT_EQ(raw.size(), 4u);
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(raw[t].i, expected[t][0]);
        EXPECT_EQ(raw[t].j, expected[t][1]);
        EXPECT_EQ(raw[t].k, expected[t][2]);
        EXPECT_TRUE(raw[t].valid);
        EXPECT_NEAR(raw[t].closure, 0.0, 1e-14);
    }

    korvenda::test::DirectionMapOptions options;
    options.poses = 300;
    options.neighbours = 8;
    options.noiseDeg = 1.0;
    const auto synthetic = korvenda::test::makeDirectionMap(options);
    GlobalSfM_TriP_Engine engine(synthetic.directions, {}, align::GlobalSfM_TriP_Options{}, false);
    std::vector<GlobalSfM_TriP_Engine::RawTriangleRecord> one, many;
    tbb::task_arena(1).execute([&] { engine.EnumerateRawTriangles(one); });
    tbb::task_arena(8).execute([&] { engine.EnumerateRawTriangles(many); });
    ASSERT_FALSE(one.empty());
    ASSERT_EQ(one.size(), many.size());
    for (std::size_t t = 0; t < one.size(); ++t) {
        ASSERT_EQ(std::tie(one[t].i, one[t].j, one[t].k), std::tie(many[t].i, many[t].j, many[t].k));
        ASSERT_EQ(one[t].closure, many[t].closure);
    }
}

TEST(TripTriangleGraph, PairCountingKnownAnswers)
{
    struct Case { double log1, weight0, weight1; std::int64_t edges; double maxProduct; };
    const Case cases[] = {
        {0.05, 0.25, 0.25, 1, 0.25},   // 0.5 x 0.5 admitted
        {0.05, 1e-10, 1e-10, 0, 1e-10}, // 1e-5 x 1e-5 refused
        {0.5, 1.0, 1.0, 0, 1.0},        // log gap above tau
    };
    for (const Case &c : cases) {
        GlobalSfM_TriP_Engine engine = makeTwoTriangleEngine(0.0, c.log1, c.weight0, c.weight1);
        std::int64_t count = 0;
        double maxProduct = 0.0;
        engine.CountTriangleGraphEdges(0, engine.m, 0.1, count, maxProduct);
        EXPECT_EQ(count, c.edges);
        EXPECT_NEAR(maxProduct, c.maxProduct, 1e-15);
    }
    EXPECT_EQ(GlobalSfM_TriP_Engine::FloorPairThreshold(kNaN), 0.1);
    EXPECT_EQ(GlobalSfM_TriP_Engine::FloorPairThreshold(-1.0), 0.1);
    EXPECT_EQ(GlobalSfM_TriP_Engine::FloorPairThreshold(8.0), 8.0);
}

TEST(TripDisagreement, SumsAndRanking)
{
    struct Case { double x0; double expected; };
    for (const Case &c : {Case{0.0, 0.05}, Case{0.3, 0.25}}) {
        GlobalSfM_TriP_Engine engine = makeTwoTriangleEngine(0.0, 0.05);
        std::vector<double> sum(2, 0.0);
        std::vector<int> count(2, 0);
        engine.AccumulateTriangleDisagreement(0, 2, {c.x0, 0.0}, 0.1, sum, count);
        EXPECT_NEAR(sum[0], c.expected, 1e-12);
        EXPECT_NEAR(sum[1], c.expected, 1e-12);
        EXPECT_EQ(count[0], 1);
        EXPECT_EQ(count[1], 1);
    }

    GlobalSfM_TriP_Engine engine = makeTwoTriangleEngine(0.0, 0.05);
    EXPECT_TRUE(engine.PoolHasTriangle(1, 0));
    EXPECT_FALSE(engine.PoolHasTriangle(1, 1));
    EXPECT_FALSE(engine.PoolHasTriangle(0, -1));
    EXPECT_FALSE(engine.PoolHasTriangle(0, engine.m));

    engine.triangles.resize(3);
    engine.triangles[0].closure = 0.0;
    engine.triangles[1].closure = 0.3;
    engine.triangles[2].closure = 0.2;
    EXPECT_EQ(engine.RankTriangles({0.2, 0.1, 0.1}), (std::vector<int>{2, 1, 0}));
}

TEST(TripLogScales, SweepObjectiveAndCentring)
{
    GlobalSfM_TriP_Engine engine = makeTwoTriangleEngine(0.0, 0.08);
    for (double alpha : {1.0, 0.5}) {
        std::vector<double> y{0.0, 0.0};
        engine.SweepLogScales(engine.BuildActiveChunks({0, 1}), {0, 1}, {0.0, 0.0}, 0.1, 1.0, 1.0 / 0.01, alpha, y);
        EXPECT_NEAR(y[0], 0.08 * alpha, 1e-15);
        EXPECT_NEAR(y[1], -0.08 * alpha, 1e-15);
    }

    const double c = 0.1;
    const double cost = 0.5 * c * c * std::log1p(0.08 * 0.08 / (c * c));
    EXPECT_NEAR(engine.SyncObjective({0.0, 0.0}, {1, 1}, 0.1, c), cost, 1e-15);
    EXPECT_NEAR(engine.SyncObjective({0.08, 0.0}, {1, 1}, 0.1, c), 0.0, 1e-15);
    EXPECT_EQ(engine.SyncObjective({0.0, 0.0}, {0, 1}, 0.1, c), 0.0); // first triangle inactive
    EXPECT_EQ(engine.SyncObjective({kNaN, 0.0}, {1, 1}, 0.1, c), kInf);

    engine.triangles.resize(3);
    engine.triangle_component = {0, 0, 0};
    std::vector<double> x{1.0, 3.0, kInf};
    engine.CenterLogScalesPerComponent({0, 1, 2}, x);
    EXPECT_EQ(x, (std::vector<double>{-1.0, 1.0, kInf}));
    std::vector<double> allInf{kInf, kInf, kInf};
    engine.CenterLogScalesPerComponent({0, 1, 2}, allInf);
    EXPECT_EQ(allInf, (std::vector<double>{kInf, kInf, kInf}));
}

TEST(TripAcceptance, WindowCountsMetricAndHeap)
{
    struct Case { std::vector<double> values; double w; std::int64_t pairs; };
    const Case cases[] = {{{0.0, 0.1, 0.2}, 0.1, 2}, {{0.0, 0.1, 0.2}, 0.15, 2}, {{0.0, 0.1, 0.2}, 0.2, 3},
                          {{0.0, 0.1, 0.2}, 0.0, 0}, {{1.0, 1.0, 1.0}, 0.0, 3},  {{5.0}, 1.0, 0}};
    align::SpreadGroups all{{0}, {}};
    std::int64_t allPairsAtWide = 0;
    for (const Case &c : cases) {
        align::SpreadGroups one{{0, static_cast<std::int64_t>(c.values.size())}, c.values};
        EXPECT_EQ(align::CountPairsWithinWindow(one, c.w), c.pairs);
        all.values.insert(all.values.end(), c.values.begin(), c.values.end());
        all.offsets.push_back(static_cast<std::int64_t>(all.values.size()));
        allPairsAtWide += static_cast<std::int64_t>(c.values.size() * (c.values.size() - 1) / 2);
    }
    EXPECT_EQ(align::CountPairsWithinWindow(all, 1e9), allPairsAtWide);

    auto record = [](mvg::IndexT a, mvg::IndexT b, double residual, double weight) {
        EdgeResidualRecord r;
        r.pose_i = a;
        r.pose_j = b;
        r.residual = residual;
        r.weight = weight;
        return r;
    };
    const double c2 = 1e-6;
    const std::vector<EdgeResidualRecord> records{record(7, 3, 0.01, 2.0), record(1, 2, 0.0, 1.0),
                                                  record(4, 5, 1.0, -1.0), record(5, 6, kInf, 1.0)};
    const double first = (2.0 / 2.0) * c2 * std::log1p(0.01 * 0.01 / c2);
    EXPECT_NEAR(ComputeAcceptanceMetric(records, nullptr, 0.0), first, 1e-18);
    const std::map<mvg::Pair, double> map{{{3, 7}, 4.0}, {{4, 5}, 1.0}};
    const double mapped = 2.0 * c2 * std::log1p(0.01 * 0.01 / c2) + 0.5 * c2 * std::log1p(1.0 / c2);
    EXPECT_NEAR(ComputeAcceptanceMetric(records, &map, 0.0), mapped, 1e-18);
    const double withC = 0.5 * 0.04 * std::log1p(0.01 * 0.01 / 0.04) * 2.0;
    EXPECT_NEAR(ComputeAcceptanceMetric(records, nullptr, 0.2), withC, 1e-18);

    std::priority_queue<align::SpanningTreeCandidate, std::vector<align::SpanningTreeCandidate>,
                        align::SpanningTreeCandidateAfter>
        heap;
    heap.push({2.0, 0, 0});
    heap.push({1.0, 0, 1});
    heap.push({3.0, 0, 2});
    std::vector<double> order;
    while (!heap.empty()) {
        order.push_back(heap.top().cost);
        heap.pop();
    }
    EXPECT_EQ(order, (std::vector<double>{1.0, 2.0, 3.0}));
}

TEST(TripDistances, ProposalsGiveTheClosedFormWeights)
{
    const double c = 0.1, x = 1.0, y = std::exp(0.05);
    for (double fraction : {1.0, 0.01}) {
        SCOPED_TRACE(fraction);
        GlobalSfM_TriP_Engine engine = makeTwoTriangleEngine(0.0, 0.05);
        engine.options.trip_min_component_triangles = 1;
        engine.options.trip_coverage_fraction = fraction;
        engine.triangle_graph_edge_count = 1;
        std::vector<double> distances, weights;
        ASSERT_TRUE(engine.EstimateDistancesAndWeights(Eigen::Vector2d::Zero(), distances, weights));
        if (fraction == 1.0) {
            // Shared edge: two proposals; every other edge: one proposal.
            EXPECT_NEAR(distances[0], 0.5 * (x + y), 1e-15);
            const double spread = (y - x) / (x + y);
            EXPECT_NEAR(weights[0], (2.0 / 3.0) / ((spread / c) * (spread / c) + 1.0), 1e-15);
            for (int e = 1; e < 5; ++e) {
                EXPECT_NEAR(distances[e], 0.7, 1e-15);
                EXPECT_EQ(weights[e], 0.5);
            }
            EXPECT_EQ(engine.active_edge_count, 5);
            EXPECT_EQ(engine.largest_component_size, 4);
        } else {
            // n x q <= 1: the prefix stops after the first triangle (0, 1, 2).
            EXPECT_EQ(weights[0], 0.5);
            EXPECT_EQ(weights[1], 0.5);
            EXPECT_EQ(weights[3], 0.5);
            EXPECT_EQ(weights[2], 0.0);
            EXPECT_EQ(distances[2], 1.0);
            EXPECT_EQ(engine.active_edge_count, 3);
            EXPECT_EQ(engine.largest_component_size, 3);
        }
    }
    EXPECT_EQ(GlobalSfM_TriP_Engine::SelectionMedian({3.0, 1.0, 4.0, 2.0}), 2.5);
    EXPECT_EQ(GlobalSfM_TriP_Engine::SelectionMedian({3.0, 1.0, 4.0}), 3.0);
}
