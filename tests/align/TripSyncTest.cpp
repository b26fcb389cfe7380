#include "align/trip/GlobalSfM_TriP_Engine.h"
#include "camera/mvg/system/C_Progress.h"
#include "tests/align/SyntheticDirectionMaps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

using align::GlobalSfM_TriP_Engine;
using align::GlobalSfM_TriP_Options;

namespace {

struct CancellingProgress : mvg::system::C_Progress
{
    bool isCanceled() const override { return true; }
};

GlobalSfM_TriP_Engine preparedEngine(double noiseDeg, const GlobalSfM_TriP_Options &options, bool verbose)
{
    korvenda::test::DirectionMapOptions mapOptions;
    mapOptions.poses = 150;
    mapOptions.neighbours = 8;
    mapOptions.noiseDeg = noiseDeg;
    const auto synthetic = korvenda::test::makeDirectionMap(mapOptions);
    GlobalSfM_TriP_Engine engine(synthetic.directions, {}, options, verbose);
    engine.PrefilterTriangles();
    engine.BuildTriangleGraph();
    return engine;
}

// Largest disagreement of the scaled log sines over the admissible pool pairs.
double largestPairDisagreement(const GlobalSfM_TriP_Engine &engine, const Eigen::VectorXd &z)
{
    const double gate = GlobalSfM_TriP_Engine::FloorPairThreshold(engine.options.trip_max_log_ratio);
    double worst = 0.0;
    for (int e = 0; e < engine.m; ++e)
        for (auto p = engine.edge_pool_offsets[e]; p < engine.edge_pool_offsets[e + 1]; ++p)
            for (auto q = p + 1; q < engine.edge_pool_offsets[e + 1]; ++q) {
                const auto &a = engine.edge_pool_entries[p], &b = engine.edge_pool_entries[q];
                if (GlobalSfM_TriP_Engine::PoolPairAdmissible(a, b, gate))
                    worst = std::max(worst, std::abs((a.log_sine + z[a.triangle]) - (b.log_sine + z[b.triangle])));
            }
    return worst;
}

} // namespace

TEST(TripSync, ExactDirectionsAreConsistentAfterTheSeed)
{
    GlobalSfM_TriP_Engine engine = preparedEngine(0.0, GlobalSfM_TriP_Options{}, true);
    ASSERT_EQ(engine.component_count, 1);
    testing::internal::CaptureStdout();
    Eigen::VectorXd z;
    const bool ok = engine.SyncLogScales(z);
    const std::string log = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ok) << log;
    EXPECT_LT(largestPairDisagreement(engine, z), 1e-9);
    EXPECT_NEAR(z.mean(), 0.0, 1e-9);
}

TEST(TripSync, ConsistentSeedEndsAtIterationOne)
{
    // Two triangles whose shared edge has equal log sines: the seed already agrees exactly.
    const std::map<mvg::IndexT, Eigen::Vector3d> centres{
        {0, {0, 0, 0}}, {1, {1, 0, 0}}, {2, {0, 1, 0}}, {3, {0, 0, 1}}};
    GlobalSfM_TriP_Engine::DirectionMap map;
    for (const mvg::Pair &key : std::vector<mvg::Pair>{{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}})
        map[key] = (centres.at(key.second) - centres.at(key.first)).normalized();
    GlobalSfM_TriP_Options options;
    options.trip_min_component_triangles = 1;
    GlobalSfM_TriP_Engine engine(map, {}, options, true);
    engine.triangles = {{0, 1, 2, 0, 3, 1, 1.0, 0.7, 0.7, 0.0, 1.0}, {0, 1, 3, 0, 4, 2, 1.0, 0.7, 0.7, 0.0, 1.0}};
    const double l7 = std::log(0.7);
    engine.edge_pool_offsets = {0, 2, 3, 4, 5, 6};
    engine.edge_pool_entries = {{0, 0.0, 1.0}, {1, 0.0, 1.0}, {0, l7, 1.0}, {1, l7, 1.0}, {0, l7, 1.0}, {1, l7, 1.0}};
    engine.BuildTriangleGraph();
    testing::internal::CaptureStdout();
    Eigen::VectorXd z;
    const bool ok = engine.SyncLogScales(z);
    const std::string log = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ok) << log;
    EXPECT_NE(log.find("[TriP] primary sync: constraints exactly consistent (median 0); early exit at iteration 1."),
              std::string::npos)
        << log;
    EXPECT_EQ(z, Eigen::VectorXd::Zero(2));
}

TEST(TripSync, NoisyDirectionsStagnateAfterTenFlatEvaluations)
{
    GlobalSfM_TriP_Options options;
    options.trip_sync_tolerance = 0.0;  // no step-size exit
    options.trip_sync_patience = 1000;  // the converged exit never fires
    options.trip_sync_eval_period = 1;
    options.trip_sync_max_iterations = 5000;
    GlobalSfM_TriP_Engine engine = preparedEngine(1.0, options, true);
    testing::internal::CaptureStdout();
    Eigen::VectorXd z;
    const bool ok = engine.SyncLogScales(z);
    const std::string log = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ok) << log;
    EXPECT_NE(log.find("primary sync stagnated after"), std::string::npos) << log;
    EXPECT_TRUE(z.allFinite());
    std::vector<unsigned char> active(engine.triangles.size(), 1);
    EXPECT_LT(engine.MedianPairResidual(std::vector<double>(z.data(), z.data() + z.size()), active), 0.02);
}

// The polish solves the equations the sweep relaxes: a plain sweep (alpha 1) from x moves every
// triangle to (rhs + D x - L x) / D, and SyncLogScales ends where those equations balance.
TEST(TripSync, PolishReachesTheSweepFixedPoint)
{
    GlobalSfM_TriP_Engine engine = preparedEngine(1.0, GlobalSfM_TriP_Options{}, false);
    const int T = static_cast<int>(engine.triangles.size());
    std::vector<int> all(T);
    for (int t = 0; t < T; ++t)
        all[t] = t;
    const auto chunks = engine.BuildActiveChunks(all);
    const double gate = 8.0, invW = 1.0 / engine.max_pair_weight, invC2 = 100.0;
    std::vector<double> x(T), swept(T), diagonal(T), rhs(T), product(T);
    for (int t = 0; t < T; ++t)
        x[t] = 0.3 * std::sin(1.7 * t);
    engine.SweepLogScales(chunks, all, x, gate, invW, invC2, 1.0, swept);
    engine.LogScaleSystemDiagonal(chunks, all, x, gate, invW, invC2, diagonal, rhs);
    engine.ApplyLogScaleSystem(chunks, all, x, x, gate, invW, invC2, product);
    for (int t = 0; t < T; ++t) {
        ASSERT_GT(diagonal[t], 0.0) << t;
        EXPECT_NEAR(swept[t], (rhs[t] + diagonal[t] * x[t] - product[t]) / diagonal[t], 1e-9) << t;
    }
    std::vector<double> constant(T, 2.5), none(T);
    engine.ApplyLogScaleSystem(chunks, all, x, constant, gate, invW, invC2, none);
    for (double v : none)
        EXPECT_NEAR(v, 0.0, 1e-9);

    Eigen::VectorXd z;
    testing::internal::CaptureStdout();
    engine.verbose = true;
    ASSERT_TRUE(engine.SyncLogScales(z));
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("[TriP] Conjugate-gradient polish: F "), std::string::npos) << log;
    // Relative residual of the normal equations with the weights frozen at the result.
    auto imbalance = [&](const std::vector<double> &at) {
        engine.LogScaleSystemDiagonal(chunks, all, at, gate, invW, invC2, diagonal, rhs);
        engine.ApplyLogScaleSystem(chunks, all, at, at, gate, invW, invC2, product);
        double num = 0.0, den = 0.0;
        for (int t = 0; t < T; ++t) {
            num += (rhs[t] - product[t]) * (rhs[t] - product[t]);
            den += rhs[t] * rhs[t];
        }
        return std::sqrt(num / den);
    };
    // 500 damped sweeps from the seed leave 5.4e-4 on this map, the polished result 9e-5.
    EXPECT_LT(imbalance(std::vector<double>(z.data(), z.data() + T)), 2e-4);
}

TEST(TripSync, Failures)
{
    GlobalSfM_TriP_Options zeroCap;
    zeroCap.trip_sync_max_iterations = 0;
    GlobalSfM_TriP_Engine capped = preparedEngine(0.0, zeroCap, false);
    Eigen::VectorXd z;
    EXPECT_FALSE(capped.SyncLogScales(z));

    GlobalSfM_TriP_Engine cancelled = preparedEngine(0.0, GlobalSfM_TriP_Options{}, false);
    CancellingProgress progress;
    cancelled.progress = &progress;
    EXPECT_FALSE(cancelled.SyncLogScales(z));

    GlobalSfM_TriP_Options hugeFloor;
    hugeFloor.trip_min_component_triangles = 1000000;
    GlobalSfM_TriP_Engine tooSmall = preparedEngine(0.0, hugeFloor, false);
    EXPECT_FALSE(tooSmall.SyncLogScales(z));
}

TEST(TripLocations, ExactDirectionsRecoverThePositions)
{
    korvenda::test::DirectionMapOptions mapOptions;
    mapOptions.poses = 150;
    mapOptions.neighbours = 8;
    const auto synthetic = korvenda::test::makeDirectionMap(mapOptions);
    GlobalSfM_TriP_Engine engine(synthetic.directions, {}, GlobalSfM_TriP_Options{}, false);
    engine.PrefilterTriangles();
    engine.BuildTriangleGraph();
    Eigen::VectorXd z;
    ASSERT_TRUE(engine.SyncLogScales(z));
    std::vector<double> distances, weights;
    ASSERT_TRUE(engine.EstimateDistancesAndWeights(z, distances, weights));
    ASSERT_TRUE(engine.RecoverLocations(distances, weights));
    EXPECT_EQ(engine.camera_positions.size(), synthetic.centres.size());
    const auto error = korvenda::test::placementError(synthetic.centres, engine.camera_positions, synthetic.spacing);
    // The 1e-6 Tikhonov term of the location solve biases the centres by about 1e-6 / (smallest
    // non-zero Laplacian eigenvalue); on this graph that is near 2e-4 spacings.
    EXPECT_LT(error.max, 1e-3);

    // A flipped edge contradicts the others, so its residual cannot vanish.
    std::vector<signed char> flips(engine.m, 0);
    flips[0] = 1;
    ASSERT_TRUE(engine.RecoverLocations(distances, weights, &flips));
    double worst = 0.0;
    for (const auto &record : engine.edge_residuals)
        worst = std::max(worst, record.residual);
    EXPECT_GT(worst, 1e-3);

    CancellingProgress progress;
    engine.progress = &progress;
    EXPECT_FALSE(engine.RecoverLocations(distances, weights));
    EXPECT_TRUE(engine.camera_positions.empty());
    EXPECT_TRUE(engine.edge_residuals.empty());
}

TEST(TripLocations, SlotKeysDoNotOverflowAtTwentyThousandCameras)
{
    const std::int64_t n = 20000, last = 3 * n - 1;
    EXPECT_EQ(align::LocationSlotKey(last, last, n), std::int64_t{3599999999});
    EXPECT_LT(align::LocationSlotKey(last, last - 1, n), align::LocationSlotKey(last, last, n));
    EXPECT_LT(align::LocationSlotKey(last - 1, last, n), align::LocationSlotKey(last, 0, n));
}
