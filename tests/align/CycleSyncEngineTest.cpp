#include "align/cyclesync/CycleSyncQpWorkspace.h"
#include "align/cyclesync/GlobalSfM_CycleSync_Engine.h"
#include "camera/mvg/system/C_Progress.h"
#include "tests/align/SyntheticDirectionMaps.h"

#include <gtest/gtest.h>

#include <tbb/task_arena.h>

#include <cmath>
#include <iostream>
#include <sstream>

using align::GlobalSfM_CycleSync_Engine;
using align::GlobalSfM_CycleSync_Options;
using korvenda::test::DirectionMapOptions;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180.0;

// Captures one standard stream for the life of the object.
class StreamCapture
{
public:
    explicit StreamCapture(std::ostream &stream) : mStream(stream), mOld(stream.rdbuf(mBuffer.rdbuf())) {}
    ~StreamCapture() { mStream.rdbuf(mOld); }
    std::string text() const { return mBuffer.str(); }

private:
    std::ostream &mStream;
    std::ostringstream mBuffer;
    std::streambuf *mOld;
};

class CancelAfter : public mvg::system::C_Progress
{
public:
    explicit CancelAfter(int queries) : mLeft(queries) {}
    bool isCanceled() const override { return --mLeft < 0; }

private:
    mutable std::atomic<int> mLeft;
};

} // namespace

TEST(CycleSyncEngineTest, TriangleCycleAngleKnownAnswers)
{
    // i = (0,0,0), j = (1,0,0), k = (0,1,0).
    const Eigen::Vector3d tjk = Eigen::Vector3d(-1, 1, 0).normalized(), tki(0, -1, 0);
    struct Case
    {
        const char *what;
        Eigen::Vector3d tij;
        double expectedDeg;
    } cases[] = {
        {"exact", {1, 0, 0}, 0.0},
        {"reversed", {-1, 0, 0}, 90.0},
        {"tilted 10 degrees out of the plane", {std::cos(10 * kDeg), 0, std::sin(10 * kDeg)}, 10.0},
        {"turned 15 degrees beyond k->j", {std::cos(-60 * kDeg), std::sin(-60 * kDeg), 0}, 15.0},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(align::TriangleCycleAngle(c.tij, tjk, tki) / kDeg, c.expectedDeg, 1e-9) << c.what;
    // Parallel other sides: the angle to the nearer reversed ray.
    EXPECT_NEAR(align::TriangleCycleAngle({0, 1, 0}, {1, 0, 0}, {-1, 0, 0}) / kDeg, 90.0, 1e-9);
}

TEST(CycleSyncEngineTest, BoundedDrawIsTheMultiplyShiftRule)
{
    // Reference: the high word of x * T, redrawing while the low word is below 2^32 mod T.
    for (std::uint32_t bound : {1u, 3u, 7u, 1000u, 0x80000001u})
    {
        std::mt19937 a(42), b(42);
        for (int n = 0; n < 2000; ++n)
        {
            std::uint64_t m;
            do
                m = static_cast<std::uint64_t>(b()) * bound;
            while (static_cast<std::uint32_t>(m) < (0u - bound) % bound);
            ASSERT_EQ(align::BoundedDraw(a, bound), static_cast<std::uint32_t>(m >> 32)) << bound;
        }
    }
}

TEST(CycleSyncEngineTest, ViewGraphAndConditioning)
{
    // Keys (7,3) and (3,7) both become edges; the later edge index wins in the incidence.
    std::map<mvg::Pair, Eigen::Vector3d> dirs;
    dirs[{3, 7}] = {2, 0, 0};
    dirs[{7, 3}] = {-1, 0, 0};
    dirs[{3, 12}] = {0, 1, 0};
    dirs[{12, 7}] = {1, -1, 0};
    GlobalSfM_CycleSync_Engine engine(dirs, GlobalSfM_CycleSync_Options(), false, nullptr);
    EXPECT_EQ(engine.num_poses, 3);
    EXPECT_EQ(engine.num_edges, 4);
    EXPECT_EQ(engine.pose_to_index.at(12), 2);
    EXPECT_EQ(engine.EdgeIndex(0, 1), 2); // map order: (3,7)=0, (3,12)=1, (7,3)=2, (12,7)=3
    EXPECT_EQ(engine.EdgeIndex(1, 0), 2);
    EXPECT_EQ(engine.pose_neighbors[0], (std::vector<int>{1, 2}));
    EXPECT_TRUE(engine.edge_directions.col(0).isApprox(Eigen::Vector3d(1, 0, 0)));
    // (12,7) is stored as (1,2) with the direction negated and normalised.
    EXPECT_EQ(engine.edge_endpoints(3, 0), 1);
    EXPECT_TRUE(engine.edge_directions.col(3).isApprox(Eigen::Vector3d(-1, 1, 0).normalized()));
    EXPECT_TRUE(engine.OrientedEdgeDirection(2, 1, engine.edge_directions).isApprox(Eigen::Vector3d(1, -1, 0).normalized()));
    EXPECT_TRUE(engine.OrientedEdgeDirection(0, 5, engine.edge_directions).isZero());

    // The base limit is sqrt(1 - 0.6^2) = 0.8 on |cos| of the angle at the third pose.
    for (const auto &[cosAtK, passes] : std::vector<std::pair<double, bool>>{{0.79, true}, {0.81, false}, {0.0, true}})
    {
        const double angle = std::acos(cosAtK);
        std::map<mvg::Pair, Eigen::Vector3d> tri;
        const Eigen::Vector3d k(0, 0, 0), i(1, 0, 0), j(std::cos(angle), std::sin(angle), 0);
        tri[{0, 1}] = j - i;
        tri[{0, 2}] = k - i;
        tri[{1, 2}] = k - j;
        GlobalSfM_CycleSync_Engine e(tri, GlobalSfM_CycleSync_Options(), false, nullptr);
        EXPECT_EQ(e.IsTriangleWellConditioned(0, 1, 2, e.edge_directions), passes) << cosAtK;
    }
}

TEST(CycleSyncEngineTest, SamplingOfTreesAndAdaptiveLimit)
{
    std::map<mvg::Pair, Eigen::Vector3d> chain{{{0, 1}, {1, 0, 0}}, {{1, 2}, {1, 0, 0}}, {{2, 3}, {0, 1, 0}}};
    GlobalSfM_CycleSync_Engine tree(chain, GlobalSfM_CycleSync_Options(), false, nullptr);
    tree.SampleTriangles();
    EXPECT_EQ(tree.edge_has_triangle, (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(tree.adaptive_cos_threshold, -1.0);

    const auto map = korvenda::test::makeDirectionMap({80, 6, 0.0, 0.0, true, 5});
    GlobalSfM_CycleSync_Options options;
    GlobalSfM_CycleSync_Engine engine(map.directions, options, false, nullptr);
    engine.SampleTriangles();
    EXPECT_GE(engine.adaptive_cos_threshold, 0.8);
    EXPECT_LE(engine.adaptive_cos_threshold, 0.95);
    for (int e = 0; e < engine.num_edges; ++e)
        for (const align::TriangleRef &ref : engine.edge_triangle_refs[e])
        {
            EXPECT_EQ(ref.e_ik, engine.EdgeIndex(engine.edge_endpoints(e, 0), ref.k));
            EXPECT_EQ(ref.e_jk, engine.EdgeIndex(engine.edge_endpoints(e, 1), ref.k));
        }
}

TEST(CycleSyncEngineTest, InitialInconsistencyRatesOutliersAndIgnoresThreads)
{
    const auto map = korvenda::test::makeDirectionMap({60, 6, 0.0, 0.2, true, 9});
    GlobalSfM_CycleSync_Options options;
    GlobalSfM_CycleSync_Engine engine(map.directions, options, false, nullptr);
    engine.PrepareCycleInconsistency();
    std::vector<double> inliers, outliers;
    int e = 0;
    for (const auto &[key, error] : map.errorDeg)
    {
        if (engine.edge_has_triangle[e])
            (error < 1e-9 ? inliers : outliers).push_back(engine.initial_inconsistency[e]);
        ++e;
    }
    ASSERT_FALSE(inliers.empty());
    ASSERT_FALSE(outliers.empty());
    std::nth_element(inliers.begin(), inliers.begin() + inliers.size() / 2, inliers.end());
    std::nth_element(outliers.begin(), outliers.begin() + outliers.size() / 2, outliers.end());
    EXPECT_LT(inliers[inliers.size() / 2], 0.02);
    EXPECT_GT(outliers[outliers.size() / 2], 0.1);

    options.ci_init_samples = 0;
    GlobalSfM_CycleSync_Engine none(map.directions, options, false, nullptr);
    none.PrepareCycleInconsistency();
    for (double v : none.initial_inconsistency)
        EXPECT_EQ(v, 0.5);

    std::vector<double> one, many;
    tbb::task_arena(1).execute([&] { one = engine.ComputeInitialCycleInconsistency(); });
    tbb::task_arena(8).execute([&] { many = engine.ComputeInitialCycleInconsistency(); });
    EXPECT_EQ(one, many);
}

// The first program of exact directions (all weights 1) returns the truth up to translation and
// scale. The reweighting then mixes the 1e-8 Tikhonov pull on the positions into the residuals,
// and its weights 1 / (eps + score) amplify it: the figures below are what the method reaches.
TEST(CycleSyncEngineTest, ExactDirectionsGiveTheTruthUpToSimilarity)
{
    struct Case
    {
        int poses, neighbours;
    } cases[] = {{50, 10}, {200, 12}};
    for (const Case &c : cases)
    {
        const auto map = korvenda::test::makeDirectionMap({c.poses, c.neighbours, 0.0, 0.0, false, 100u + c.poses});
        GlobalSfM_CycleSync_Options first;
        first.wls_iterations = 1;
        GlobalSfM_CycleSync_Engine once(map.directions, first, false, nullptr);
        ASSERT_TRUE(once.Run()) << c.poses;
        EXPECT_LT(korvenda::test::placementError(map.centres, once.locations, map.spacing).max, 1e-4) << c.poses;

        GlobalSfM_CycleSync_Engine engine(map.directions, GlobalSfM_CycleSync_Options(), false, nullptr);
        ASSERT_TRUE(engine.Run()) << c.poses;
        const auto error = korvenda::test::placementError(map.centres, engine.locations, map.spacing);
        EXPECT_LT(error.median, 5e-3) << c.poses;
        EXPECT_LT(error.max, 5e-2) << c.poses;
    }
}

TEST(CycleSyncEngineTest, OneDegreeNoiseKeepsPositionsWithinTwoPercentOfTheSpacing)
{
    const auto map = korvenda::test::makeDirectionMap({150, 10, 1.0, 0.0, true, 7});
    GlobalSfM_CycleSync_Engine engine(map.directions, GlobalSfM_CycleSync_Options(), false, nullptr);
    ASSERT_TRUE(engine.Run());
    const auto error = korvenda::test::placementError(map.centres, engine.locations, map.spacing);
    EXPECT_LE(error.median, 0.02);
}

TEST(CycleSyncEngineTest, RandomDirectionsAreSwitchedOff)
{
    const auto map = korvenda::test::makeDirectionMap({120, 12, 0.0, 0.2, true, 11});
    GlobalSfM_CycleSync_Engine engine(map.directions, GlobalSfM_CycleSync_Options(), false, nullptr);
    ASSERT_TRUE(engine.Run());
    const auto error = korvenda::test::placementError(map.centres, engine.locations, map.spacing);
    EXPECT_LT(error.median, 1e-2);
    EXPECT_LT(error.max, 5e-2);
    ASSERT_EQ(engine.final_weights.size(), map.errorDeg.size());
    int e = 0, switchedOff = 0;
    for (const auto &[key, errorDeg] : map.errorDeg)
    {
        if (errorDeg > 10.0)
        {
            EXPECT_LT(engine.final_weights[e], 1e-3) << key.first << "-" << key.second;
            ++switchedOff;
        }
        ++e;
    }
    EXPECT_GT(switchedOff, 100);
}

TEST(CycleSyncEngineTest, LocationsAreBitwiseEqualForOneAndEightThreads)
{
    const auto map = korvenda::test::makeDirectionMap({100, 7, 0.5, 0.1, false, 3});
    std::map<mvg::IndexT, Eigen::Vector3d> one, eight;
    tbb::task_arena(1).execute([&] {
        GlobalSfM_CycleSync_Engine engine(map.directions, GlobalSfM_CycleSync_Options(), false, nullptr);
        ASSERT_TRUE(engine.Run());
        one = engine.locations;
    });
    tbb::task_arena(8).execute([&] {
        GlobalSfM_CycleSync_Engine engine(map.directions, GlobalSfM_CycleSync_Options(), false, nullptr);
        ASSERT_TRUE(engine.Run());
        eight = engine.locations;
    });
    ASSERT_EQ(one.size(), eight.size());
    for (const auto &[id, p] : one)
        EXPECT_TRUE((p.array() == eight.at(id).array()).all()) << id;
}

namespace {

// Fails the solves whose 1-based numbers are listed.
class FailingEngine : public GlobalSfM_CycleSync_Engine
{
public:
    FailingEngine(const DirectionMap &dirs, const GlobalSfM_CycleSync_Options &options, std::set<int> failing)
        : GlobalSfM_CycleSync_Engine(dirs, options, true, nullptr), mFailing(std::move(failing))
    {
    }
    bool SolvePositionQP(const Eigen::VectorXd &w, Eigen::VectorXd &t, Eigen::VectorXd &alpha) override
    {
        ++calls;
        if (mFailing.count(calls))
            return false;
        const bool ok = GlobalSfM_CycleSync_Engine::SolvePositionQP(w, t, alpha);
        if (ok)
            solutions.push_back(t);
        return ok;
    }
    int calls = 0;
    std::vector<Eigen::VectorXd> solutions;

private:
    std::set<int> mFailing;
};

} // namespace

TEST(CycleSyncEngineTest, FailedSolvesEndOrShortenTheRun)
{
    const auto map = korvenda::test::makeDirectionMap({30, 5, 0.5, 0.0, true, 21});
    GlobalSfM_CycleSync_Options options;
    options.wls_iterations = 5;
    {
        FailingEngine engine(map.directions, options, {1});
        StreamCapture err(std::cerr), out(std::cout);
        EXPECT_FALSE(engine.Run());
        EXPECT_TRUE(engine.locations.empty());
        EXPECT_NE(err.text().find("[Cycle-Sync] WLS subproblem failed at iteration 0. No prior valid solution \u2014 "
                                  "aborting.\n"),
                  std::string::npos)
            << err.text();
    }
    {
        FailingEngine engine(map.directions, options, {3});
        StreamCapture err(std::cerr), out(std::cout);
        EXPECT_TRUE(engine.Run());
        EXPECT_NE(err.text().find("[Cycle-Sync] WLS subproblem failed at iteration 2. Returning last valid solution "
                                  "(iter 1).\n"),
                  std::string::npos)
            << err.text();
        EXPECT_NE(out.text().find(" outer_solves=3 "), std::string::npos) << out.text();
        EXPECT_EQ(out.text().find("Dead Edges"), std::string::npos);
        ASSERT_EQ(engine.solutions.size(), 2u);
        for (int p = 0; p < engine.num_poses; ++p)
            EXPECT_EQ(engine.locations.at(engine.index_to_pose.at(p)), Eigen::Vector3d(engine.solutions[1].segment<3>(3 * p)));
    }
    {
        FailingEngine engine(map.directions, options, {});
        StreamCapture err(std::cerr), out(std::cout);
        EXPECT_TRUE(engine.Run());
        EXPECT_NE(out.text().find("[Cycle-Sync] Final: Dead Edges = "), std::string::npos);
        EXPECT_NE(out.text().find("[Cycle-Sync] WLS: path=PIQP vars=" + std::to_string(3 * 30 + engine.num_edges) +
                                  " outer_solves=5 "),
                  std::string::npos)
            << out.text();
        EXPECT_NE(out.text().find(" P_nnz="), std::string::npos);
    }
}

TEST(CycleSyncEngineTest, NoEdgesCancellationAndMisconfiguredSamples)
{
    GlobalSfM_CycleSync_Engine empty({}, GlobalSfM_CycleSync_Options(), false, nullptr);
    EXPECT_FALSE(empty.Run());
    EXPECT_FALSE(empty.qp_workspace);

    const auto map = korvenda::test::makeDirectionMap({30, 5, 0.5, 0.0, true, 23});
    CancelAfter cancel(0);
    GlobalSfM_CycleSync_Engine canceled(map.directions, GlobalSfM_CycleSync_Options(), false, &cancel);
    EXPECT_FALSE(canceled.Run());
    EXPECT_TRUE(canceled.locations.empty());

    GlobalSfM_CycleSync_Options options;
    options.ci_weighted_samples = 0;
    options.wls_iterations = 2;
    StreamCapture err(std::cerr);
    GlobalSfM_CycleSync_Engine engine(map.directions, options, true, nullptr);
    EXPECT_EQ(engine.options.ci_weighted_samples, 1);
    EXPECT_NE(err.text().find("ci_weighted_samples=0"), std::string::npos);
    StreamCapture out(std::cout);
    EXPECT_TRUE(engine.Run());
    for (const auto &[id, p] : engine.locations)
        EXPECT_TRUE(p.allFinite()) << id;
}
