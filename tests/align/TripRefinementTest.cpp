#include "align/trip/GlobalSfM_TriP_Engine.h"
#include "tests/align/TripTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

using align::GlobalSfM_TriP_Engine;
using align::GlobalSfM_TriP_Options;

namespace {

// Five cameras joined by all ten edges.
const std::map<mvg::IndexT, Eigen::Vector3d> kCentres{
    {0, {0, 0, 0}}, {1, {2, 0, 0.3}}, {2, {0.4, 1.7, 0}}, {3, {-0.3, 0.5, 1.5}}, {4, {1.6, 1.4, 1.1}}};

std::vector<mvg::Pair> allPairs()
{
    std::vector<mvg::Pair> keys;
    for (mvg::IndexT a = 0; a < 5; ++a)
        for (mvg::IndexT b = a + 1; b < 5; ++b)
            keys.push_back({a, b});
    return keys;
}

// An engine whose stored directions are exact except 'flipped' negated ones, with the true lengths,
// unit weights and a current solution 'positions' of acceptance metric F > 0.
struct RefinementFixture
{
    explicit RefinementFixture(int flipped)
        : engine(
              [&] {
                  auto map = korvenda::test::tripDirectionsOf(kCentres, allPairs());
                  int index = 0;
                  for (auto &entry : map)
                      if (index++ < flipped)
                          entry.second = -entry.second;
                  return map;
              }(),
              {}, GlobalSfM_TriP_Options{}, true)
    {
        for (int e = 0; e < engine.m; ++e) {
            const mvg::IndexT a = engine.camera_to_pose.at(engine.edge_endpoints(e, 0));
            const mvg::IndexT b = engine.camera_to_pose.at(engine.edge_endpoints(e, 1));
            distances.push_back((kCentres.at(b) - kCentres.at(a)).norm());
            weights.push_back(1.0);
            engine.edge_residuals.push_back({a, b, 1.0, 1.0, distances.back(), true, 1.0});
        }
        engine.active_edge_count = engine.m;
        for (const auto &[pose, centre] : kCentres)
            engine.camera_positions[pose] = 1.1 * centre; // every unflipped edge is 10 % too long
    }
    std::string capture(void (*step)(RefinementFixture &))
    {
        testing::internal::CaptureStdout();
        step(*this);
        return testing::internal::GetCapturedStdout();
    }
    bool atTruth(double tolerance) const
    {
        for (const auto &[pose, centre] : kCentres)
            if (((engine.camera_positions.at(pose) - engine.camera_positions.at(0)) - centre).norm() > tolerance)
                return false;
        return true;
    }
    GlobalSfM_TriP_Engine engine;
    std::vector<double> distances, weights;
};

} // namespace

TEST(TripRefinement, SignFlipReSolvesUpToTheMaximumFraction)
{
    // Three of ten edges flipped is exactly the default maximum fraction 0.3: the re-solve runs and,
    // with the flipped edges corrected, is kept. A fourth flipped edge makes the fraction too large.
    RefinementFixture three(3);
    const std::string log = three.capture([](RefinementFixture &f) { f.engine.SignFlipRefinement(f.distances, f.weights); });
    EXPECT_NE(log.find("[TriP] Sign-flip refinement: 3 suspect edges (30% of active). Re-solving with flipped signs."),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("[TriP] Sign-flip refinement kept flipped solve ("), std::string::npos) << log;
    EXPECT_TRUE(three.atTruth(1e-4));
    EXPECT_LT(align::ComputeAcceptanceMetric(three.engine.edge_residuals, nullptr, 0.1), 1e-9);

    RefinementFixture four(4);
    const auto before = four.engine.camera_positions;
    const std::string skipped = four.capture([](RefinementFixture &f) { f.engine.SignFlipRefinement(f.distances, f.weights); });
    EXPECT_NE(skipped.find("[TriP] Sign-flip refinement: 4 suspects exceed max fraction (30%). Skipping to avoid "
                           "destabilizing the solve."),
              std::string::npos)
        << skipped;
    EXPECT_EQ(four.engine.camera_positions, before);

    RefinementFixture none(0); // no suspect: silent
    EXPECT_EQ(none.capture([](RefinementFixture &f) { f.engine.SignFlipRefinement(f.distances, f.weights); }), "");
}

TEST(TripRefinement, ReweightingKeepsTiesAndRevertsWorseSolutions)
{
    // One camera far off: its four edges exceed five times the median residual 0.01 and are
    // downweighted. With zero reference weights F(pre) = F(post) = 0, and a tie keeps the re-solve.
    RefinementFixture tie(0);
    for (auto &record : tie.engine.edge_residuals) {
        record.residual = 0.01;
        record.weight = 0.0;
    }
    for (const auto &[pose, centre] : kCentres)
        tie.engine.camera_positions[pose] = centre;
    tie.engine.camera_positions[4] += Eigen::Vector3d(1.0, 0.0, 0.0);
    std::string log = tie.capture([](RefinementFixture &f) { f.engine.PostLocationReweighting(f.distances, f.weights); });
    EXPECT_NE(log.find("[TriP] Post-location reweighting: downweighting 4 edges with residual > 0.05"), std::string::npos)
        << log;
    EXPECT_NE(log.find("F(pre)=0 F(post)=0"), std::string::npos) << log;
    EXPECT_NE(log.find("[TriP] Post-location reweighting: kept the re-solved solution."), std::string::npos) << log;
    EXPECT_TRUE(tie.atTruth(1e-4));
    int reduced = 0;
    for (int e = 0; e < tie.engine.m; ++e)
        reduced += tie.weights[e] == 0.1 ? 1 : (tie.weights[e] == 1.0 ? 0 : 100);
    EXPECT_EQ(reduced, 4);

    // Reference weights 1 and residuals 0 before (threshold 0): any re-solve is worse, so the solution
    // and the weights are restored.
    RefinementFixture worse(0);
    for (auto &record : worse.engine.edge_residuals)
        record.residual = 0.0;
    for (const auto &[pose, centre] : kCentres)
        worse.engine.camera_positions[pose] = centre;
    worse.engine.camera_positions[4] += Eigen::Vector3d(1.0, 0.0, 0.0);
    const auto positions = worse.engine.camera_positions;
    const auto residuals = worse.engine.edge_residuals;
    log = worse.capture([](RefinementFixture &f) { f.engine.PostLocationReweighting(f.distances, f.weights); });
    EXPECT_NE(log.find("[TriP] Post-location reweighting reverted (worse on the acceptance metric)."), std::string::npos)
        << log;
    EXPECT_EQ(worse.engine.camera_positions, positions);
    ASSERT_EQ(worse.engine.edge_residuals.size(), residuals.size());
    EXPECT_EQ(worse.weights, std::vector<double>(worse.engine.m, 1.0));
}

TEST(TripRefinement, MediansAndLocationSolveLimits)
{
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(GlobalSfM_TriP_Engine::SelectionMedian({4.0, 1.0, 3.0, 2.0}), 2.5); // even count: the two middle values
    EXPECT_EQ(GlobalSfM_TriP_Engine::SelectionMedian({5.0, -1.0, 7.0}), 5.0);
    EXPECT_EQ(GlobalSfM_TriP_Engine::SelectionMedian({}), inf);
    std::vector<align::EdgeResidualRecord> records(5);
    const double residuals[5] = {1.0, std::nan(""), 3.0, 10.0, 2.0};
    for (int r = 0; r < 5; ++r)
        records[r].residual = residuals[r];
    EXPECT_EQ(GlobalSfM_TriP_Engine::MedianResidual(records), 2.5);
    EXPECT_EQ(GlobalSfM_TriP_Engine::MedianResidual({}), inf);

    struct Cap { int option, n, cap; };
    for (const Cap &c : {Cap{150, 20000, 150}, Cap{150, 10, 30}, Cap{0, 10, 1}, Cap{-3, 10, 1}, Cap{150, 0, 1},
                         Cap{1000000, 1000000, 1000000}})
        EXPECT_EQ(GlobalSfM_TriP_Engine::LocationCgCap(c.option, c.n), c.cap) << c.option << " " << c.n;
    struct Refresh { int cap, limit; };
    for (const Refresh &r : {Refresh{150, 50}, Refresh{32, 10}, Refresh{33, 11}, Refresh{1, 10}, Refresh{100, 33}})
        EXPECT_EQ(GlobalSfM_TriP_Engine::PreconditionerRefreshLimit(r.cap), r.limit) << r.cap;
}

// A tetrahedron of cameras plus camera 4 (pose 40) whose two edges close only a triangle with a
// reversed direction: no triangle is kept for them, so camera 4 is dropped and reported.
TEST(TripDistances, DroppedCameraAndStarvedEdgesAreReported)
{
    const std::map<mvg::IndexT, Eigen::Vector3d> centres{
        {0, {0, 0, 0}}, {10, {1, 0, 0}}, {20, {0, 1, 0}}, {30, {0, 0, 1}}, {40, {1.2, 0.9, 0.7}}};
    auto map = korvenda::test::tripDirectionsOf(centres, {{0, 10}, {0, 20}, {0, 30}, {10, 20}, {10, 30}, {20, 30}, {0, 40}, {10, 40}});
    map[{0, 40}] = -map[{0, 40}];
    GlobalSfM_TriP_Options options;
    options.trip_min_component_triangles = 1;
    GlobalSfM_TriP_Engine engine(map, {}, options, true);
    const align::RetainedTriangle bad = engine.FindBestClosingTriangle(4, -1, 0.0, 1e9);
    ASSERT_EQ(bad.i, 4);
    ASSERT_GT(bad.closure, 0.5); // above the rescue ceiling
    testing::internal::CaptureStdout();
    engine.PrefilterTriangles();
    engine.BuildTriangleGraph();
    Eigen::VectorXd z;
    std::vector<double> distances, weights;
    const bool ok = engine.SyncLogScales(z) && engine.EstimateDistancesAndWeights(z, distances, weights);
    const std::string log = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ok) << log;
    EXPECT_EQ(engine.largest_component_size, 4);
    std::ostringstream starved;
    starved << "candidates=1 best_closure=" << bad.closure
            << " best_min_coeff=" << std::min({bad.sine_i, bad.sine_j, bad.sine_k}) << "\n";
    EXPECT_NE(log.find("[TriP]   Starved edge (4,0): " + starved.str()), std::string::npos) << log;
    EXPECT_NE(log.find("[TriP]   Starved edge (4,1): " + starved.str()), std::string::npos) << log;
    EXPECT_NE(log.find("[TriP] Dropped camera 40: degree=2 active=0 edges_with_triangles=0\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Dropped camera 0:"), std::string::npos);
}
