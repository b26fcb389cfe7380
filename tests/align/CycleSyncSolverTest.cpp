#include "align/cyclesync/GlobalSfM_CycleSync_Solver.h"
#include "camera/mvg/cameras/PinholeIntrinsic.h"
#include "camera/mvg/system/Timer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>

using namespace align;
using mvg::IndexT;
using mvg::Pair;

namespace {

constexpr double kPi = 3.14159265358979323846;

// A solver whose engines can be replaced, counting the attempts and the sinmin they saw.
class SeamSolver : public GlobalSfM_CycleSync_Solver
{
public:
    using Engine = std::function<bool(const CycleSyncDirectionMap &, const GlobalSfM_CycleSync_Options &,
                                      CycleSyncCentreMap &)>;
    explicit SeamSolver(bool verbose) : GlobalSfM_CycleSync_Solver(verbose, verbose ? "log.txt" : "") {}

    Engine trip;
    Engine pure;
    mutable int tripCalls = 0;
    mutable std::vector<double> pureSinmin;
    mutable std::vector<std::size_t> pureEdges;

protected:
    bool RunTriPEngine(const CycleSyncDirectionMap &directions, const std::map<Pair, double> &priors,
                       const GlobalSfM_CycleSync_Options &options, CycleSyncCentreMap &centres) const override
    {
        ++tripCalls;
        return trip ? trip(directions, options, centres)
                    : GlobalSfM_CycleSync_Solver::RunTriPEngine(directions, priors, options, centres);
    }
    bool RunCycleSyncEngine(const CycleSyncDirectionMap &directions, const GlobalSfM_CycleSync_Options &options,
                            CycleSyncCentreMap &centres) const override
    {
        pureSinmin.push_back(options.sinmin);
        pureEdges.push_back(directions.size());
        return pure ? pure(directions, options, centres)
                    : GlobalSfM_CycleSync_Solver::RunCycleSyncEngine(directions, options, centres);
    }
};

// Exact directions between random positions; edges from the pairs listed.
CycleSyncDirectionMap exactDirections(const std::map<IndexT, Eigen::Vector3d> &positions,
                                      const std::vector<Pair> &edges)
{
    CycleSyncDirectionMap directions;
    for (const Pair &e : edges)
        directions[e] = (positions.at(e.second) - positions.at(e.first)).normalized();
    return directions;
}

std::map<IndexT, Eigen::Vector3d> randomPositions(int n, std::uint32_t seed, IndexT firstId = 0)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> u(-10.0, 10.0);
    std::map<IndexT, Eigen::Vector3d> positions;
    for (int i = 0; i < n; ++i)
        positions[firstId + static_cast<IndexT>(i)] = Eigen::Vector3d(u(random), u(random), u(random));
    return positions;
}

std::vector<Pair> completeGraph(IndexT first, int n)
{
    std::vector<Pair> edges;
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            edges.emplace_back(first + static_cast<IndexT>(i), first + static_cast<IndexT>(j));
    return edges;
}

struct RouteResult
{
    bool ok = false;
    CycleSyncCentreMap centres;
    std::string out;
    std::string err;
};

RouteResult route(const SeamSolver &solver, const CycleSyncDirectionMap &directions,
                  const GlobalSfM_CycleSync_Options &options, const mvg::Pair_Set &fresh = {})
{
    DirectionGraphTopology topology = BuildDirectionGraphTopology(directions);
    std::vector<bool> hasDirection(topology.edges.size(), true);
    std::map<Pair, double> weights;
    for (const auto &entry : directions)
        weights[entry.first] = 1.0;
    RouteResult r;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    r.ok = solver.SolveCentres(directions, topology, hasDirection, weights, fresh, options, r.centres);
    r.out = testing::internal::GetCapturedStdout();
    r.err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(topology.edges.empty()) << "the topology is released before the engines run";
    return r;
}

bool contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

} // namespace

// ---- Driver (options, view pairs, consensus) ----

TEST(CycleSyncSolver, MissingOrEmptyResidualsFailBeforeAnythingElse)
{
    GlobalSfM_CycleSync_Solver solver(false, "");
    mvg::sfm::SfM_Data scene;
    mvg::sfm::Features_Provider features;
    mvg::sfm::Matches_Provider matches;
    mvg::matching::PairWiseMatches triangulation;
    const std::map<Pair, double> empty;
    for (const std::map<Pair, double> *residuals : {static_cast<const std::map<Pair, double> *>(nullptr), &empty})
    {
        testing::internal::CaptureStderr();
        EXPECT_FALSE(solver.solve(scene, &features, &matches, {}, triangulation, {}, residuals));
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "[Cycle-Sync] Missing rotation residuals: the rotation graph is required to build the STE edge "
                  "set.\n");
    }
}

TEST(CycleSyncSolver, OutOfDomainOptionsAreClampedWithOneMessage)
{
    GlobalSfM_CycleSync_Solver solver(true, "log");
    mvg::sfm::SfM_Data scene;
    mvg::sfm::Features_Provider features;
    mvg::sfm::Matches_Provider matches;
    mvg::matching::PairWiseMatches triangulation;
    const std::map<Pair, double> residuals{{{0, 1}, 0.1}};
    GlobalSfM_CycleSync_Options options;
    options.tride_beta = std::numeric_limits<double>::quiet_NaN();
    options.tride_amin = 0.0;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(solver.solve(scene, &features, &matches, {}, triangulation, options, &residuals));
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[Cycle-Sync] Out-of-domain option(s) clamped (tride_beta / tride_amin).\n"
                   "[Cycle-Sync] No valid pairwise directions were assembled.\n");
    EXPECT_EQ(out.rfind("\n[Cycle-Sync] Global translations computation\n", 0), 0u);
    EXPECT_TRUE(std::isnan(options.tride_beta)) << "the caller's record is not changed";
}

TEST(CycleSyncSolver, ViewPairListsStartWithTheFirstPairWithMostMatches)
{
    mvg::sfm::SfM_Data scene;
    for (IndexT v = 1; v <= 4; ++v)
        scene.views[v] = std::make_shared<mvg::sfm::View>("", v, 0, (v - 1) % 2 == 0 ? 10 : 11);
    struct Case
    {
        std::size_t first, second;
        std::vector<Pair> expected;
    };
    for (const Case &c : {Case{50, 80, {{3, 4}, {1, 2}}}, Case{80, 50, {{1, 2}, {3, 4}}}, Case{60, 60, {{1, 2}, {3, 4}}}})
    {
        mvg::sfm::Matches_Provider matches;
        matches.pairWise_matches_[{1, 2}] = mvg::matching::IndMatches(c.first);
        matches.pairWise_matches_[{3, 4}] = mvg::matching::IndMatches(c.second);
        matches.pairWise_matches_[{1, 3}] = mvg::matching::IndMatches(500); // one pose: a rig pair
        const auto pairs = BuildPoseEdgeViewPairs(scene, matches);
        ASSERT_EQ(pairs.size(), 1u);
        EXPECT_EQ(pairs.at({10, 11}), c.expected);
    }
    mvg::sfm::Matches_Provider unknown;
    unknown.pairWise_matches_[{1, 9}] = mvg::matching::IndMatches(3);
    EXPECT_THROW(BuildPoseEdgeViewPairs(scene, unknown), std::out_of_range);
}

TEST(CycleSyncSolver, ChiralityConsensusWeighsBySupport)
{
    const CycleSyncDirectionMap snapshot{{{0, 1}, Eigen::Vector3d::UnitX()}, {{1, 2}, Eigen::Vector3d::UnitY()}};
    for (const double support : {0.05, 0.2})
    {
        CycleSyncDirectionMap world{{{0, 1}, Eigen::Vector3d::UnitX()}, {{1, 2}, -Eigen::Vector3d::UnitY()}};
        TriDECandidateMap candidates;
        candidates[{1, 2}] = {TriDECandidate{-Eigen::Vector3d::UnitY(), support, support, true}};
        testing::internal::CaptureStdout();
        ApplyGlobalChiralityConsensus(world, snapshot, candidates, true);
        const std::string out = testing::internal::GetCapturedStdout();
        const bool flipped = support > 0.1;
        EXPECT_EQ(world.at({0, 1}), Eigen::Vector3d(flipped ? -1.0 : 1.0, 0.0, 0.0));
        EXPECT_TRUE(contains(out, flipped ? "flipped all directions (0.2 vs 0.1 weighted votes)."
                                          : "kept the sync (margin: agree=0.1 disagree=0.05 weighted votes)."))
            << out;
    }
}

TEST(CycleSyncSolver, CandidateSupportScoreTable)
{
    struct Case
    {
        double support, score, expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const Case &c : {Case{0.8, 0.1, 0.2}, Case{0.4, 0.6, 0.6}, Case{8.0, 2.0, 1.0}, Case{0.5, nan, 0.5},
                          Case{0.0, -1.0, 0.0}, Case{-1.0, -1.0, 0.0}})
        EXPECT_DOUBLE_EQ(CandidateSupportScore({Eigen::Vector3d::UnitX(), c.support, c.score, true}), c.expected)
            << c.support << " " << c.score;
}

// ---- Normalisation and write-back ----

TEST(CycleSyncSolver, NormalisationScalesByTheNinetiethPercentileLength)
{
    // Lengths 1..10 about a zero mean: 1..7 on the x axis with signs summing to 0, and 8, 9, 10
    // closing a triangle in the xy plane.
    CycleSyncCentreMap centres;
    const int signs[] = {1, 1, -1, 1, -1, -1, 1};
    for (int k = 1; k <= 7; ++k)
        centres[static_cast<IndexT>(k)] = Eigen::Vector3d(signs[k - 1] * k, 0, 0);
    const double c = -45.0 / 144.0;
    const Eigen::Vector3d a(8, 0, 0);
    const Eigen::Vector3d b = 9.0 * Eigen::Vector3d(c, std::sqrt(1 - c * c), 0);
    centres[8] = a;
    centres[9] = b;
    centres[10] = -(a + b);
    ASSERT_NEAR(centres[10].norm(), 10.0, 1e-12);
    CycleSyncCentreMap ten = centres;
    NormalizeCentres(ten);
    for (const auto &entry : ten)
        EXPECT_NEAR(entry.second.norm(), entry.first / 10.0, 1e-12);

    centres[11] = Eigen::Vector3d::Zero(); // 11 centres: k = 9, the length 9
    centres[12] = Eigen::Vector3d(std::numeric_limits<double>::quiet_NaN(), 0, 0);
    NormalizeCentres(centres);
    EXPECT_NEAR(centres[9].norm(), 1.0, 1e-12);
    EXPECT_NEAR(centres[10].norm(), 10.0 / 9.0, 1e-12);

    CycleSyncCentreMap equal{{1, Eigen::Vector3d(3, 3, 3)}, {2, Eigen::Vector3d(3, 3, 3)}};
    NormalizeCentres(equal);
    EXPECT_EQ(equal[1], Eigen::Vector3d::Zero());
}

TEST(CycleSyncSolver, WriteBackWithdrawsUnsolvedViewsAndKeepsDirectedPairs)
{
    mvg::sfm::SfM_Data scene;
    scene.intrinsics[0] = std::make_shared<mvg::cameras::Pinhole_Intrinsic>(100, 100, 50.0, 50.0, 50.0);
    // Views 0, 1 on poses 0, 1; view 2 shares pose 1 (a rig); view 3 on pose 3 (no centre);
    // view 4 already without pose; view 5 on pose 5 (solved, but no direction to it).
    const IndexT posesOf[] = {0, 1, 1, 3, mvg::UndefinedIndexT, 5};
    for (IndexT v = 0; v < 6; ++v)
        scene.views[v] = std::make_shared<mvg::sfm::View>("", v, 0, posesOf[v]);
    scene.poses[99] = mvg::geometry::Pose3(); // dropped: the poses are replaced as a whole
    mvg::sfm::Matches_Provider matches;
    for (const Pair p : {Pair(0, 1), Pair(2, 0), Pair(1, 2), Pair(0, 3), Pair(0, 5), Pair(0, 4)})
        matches.pairWise_matches_[p] = {mvg::matching::IndMatch(0, 0)};
    const CycleSyncDirectionMap directions{{{0, 1}, Eigen::Vector3d::UnitX()}, {{0, 3}, Eigen::Vector3d::UnitY()}};
    const std::map<IndexT, Eigen::Matrix3d> rotations{
        {0, Eigen::Matrix3d::Identity()}, {1, Eigen::Matrix3d::Identity()}, {5, Eigen::Matrix3d::Identity()}};
    CycleSyncCentreMap centres{{0, Eigen::Vector3d(0, 0, 0)}, {1, Eigen::Vector3d(2, 0, 0)},
                               {3, Eigen::Vector3d(1, 1, 1)}, {5, Eigen::Vector3d(1, 0, 0)}};
    mvg::matching::PairWiseMatches triangulation;
    triangulation[{7, 8}] = {};
    GlobalSfM_CycleSync_Solver solver(true, "");
    testing::internal::CaptureStdout();
    ASSERT_TRUE(solver.WriteBack(centres, directions, rotations, scene, matches, triangulation, mvg::system::Timer()));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(contains(out, "[Cycle-Sync] Kept 3 solved poses and invalidated 1 view pose assignments without a "
                              "solved center."))
        << out;
    EXPECT_EQ(scene.views[3]->id_pose, mvg::UndefinedIndexT);
    EXPECT_EQ(scene.views[2]->id_pose, 1u);
    EXPECT_FALSE(scene.poses.count(99));
    EXPECT_EQ(mvg::matching::getPairs(triangulation), (mvg::Pair_Set{{0, 1}, {2, 0}}));
}

// ---- Quantiles and gate names ----

TEST(CycleSyncSolver, QuantileKnownAnswers)
{
    EXPECT_DOUBLE_EQ(ComputeQuantile({4, 1, 3, 2}, 0.5), 2.5);
    EXPECT_DOUBLE_EQ(ComputeQuantile({1, 2, 3, 4}, 0.1), 1.3);
    EXPECT_DOUBLE_EQ(ComputeQuantile({}, 0.5), 0.0);
    EXPECT_DOUBLE_EQ(ComputeQuantile({7}, 0.9), 7.0);
    EXPECT_DOUBLE_EQ(ComputeQuantile({1, 2}, 3.0), 2.0);
    EXPECT_DOUBLE_EQ(ComputeQuantile({1, 2, 3, 10}, 0.5), 2.5);
    EXPECT_STREQ(EdgeGateName(6), "inliers");
    EXPECT_STREQ(EdgeGateName(11), "?");
    EXPECT_TRUE(IsFinite3(Eigen::Vector3d(1, 2, 3)));
    EXPECT_FALSE(IsFinite3(Eigen::Vector3d(1, std::numeric_limits<double>::infinity(), 3)));
}

// ---- TriDE sweeps and hard selection ----

TEST(CycleSyncSolver, TriDEUsesTheOneDegreeKernelWithoutASigma)
{
    const Eigen::Vector3d d = Eigen::Vector3d::UnitX();
    const double a = kPi / 180.0;
    const Eigen::Vector3d normal(std::sin(a), std::cos(a), 0.0); // 1 degree from d's plane
    const CycleSyncDirectionMap directions{{{4, 2}, -d}};          // reversed key only
    const DirectionGraphTopology topology = BuildDirectionGraphTopology(directions);
    GlobalSfM_CycleSync_Solver solver(false, "");
    std::map<Pair, std::vector<Eigen::Vector3d>> normals{{{2, 4}, {normal}}};
    const TriDEResult result = solver.RunTriDE(topology, normals, directions, {}, {}, {});
    ASSERT_EQ(result.directions.size(), 1u);
    EXPECT_EQ(result.directions.at({2, 4}), d);
    EXPECT_NEAR(result.misfit.at({2, 4}), 1.0 - std::exp(-1641.403175005872 * a * a), 1e-12);
    EXPECT_NEAR(result.misfit.at({2, 4}), 1.0 - std::exp(-0.5), 1e-9);
    // With a sigma of 2 degrees the precision is a quarter.
    const TriDEResult wide = solver.RunTriDE(topology, normals, directions, {}, {{{2, 4}, 2.0}}, {});
    EXPECT_NEAR(wide.misfit.at({2, 4}), 1.0 - std::exp(-0.125), 1e-9);
}

TEST(CycleSyncSolver, HardSelectionThresholdsWithoutTriangles)
{
    struct Case
    {
        double support, score;
        bool kept;
    };
    for (const Case &c : {Case{0.25, 0.075, true}, Case{0.24, 0.24, false}, Case{0.5, 0.14, false},
                          Case{1e-6, 1e-6, false}})
    {
        CycleSyncDirectionMap world{{{0, 1}, Eigen::Vector3d::UnitX()}};
        TriDECandidateMap candidates;
        candidates[{0, 1}] = {TriDECandidate{Eigen::Vector3d::UnitY(), c.support, c.score, true}};
        const DirectionGraphTopology topology = BuildDirectionGraphTopology(world);
        GlobalSfM_CycleSync_Solver solver(false, "");
        EXPECT_EQ(solver.RefineDirectionsHardSelection(topology, candidates, world, {}), 0u);
        EXPECT_EQ(world.count({0, 1}) == 1, c.kept) << c.support << " " << c.score;
        EXPECT_EQ(candidates.count({0, 1}) == 1, c.kept);
        if (c.kept)
            EXPECT_EQ(world.at({0, 1}), Eigen::Vector3d::UnitY());
    }
}

TEST(CycleSyncSolver, HardSelectionRescuesAndJudgesTriangleEdges)
{
    // Triangle 0, 1, 2 in the xy plane. Edge (0, 2) has a poor first candidate out of the plane
    // and the true direction second: it is rescued. Edge (1, 2) has a voted candidate with a weak
    // margin (pruned) or an unvoted one (kept).
    const Eigen::Vector3d c0(0, 0, 0), c1(1, 0, 0), c2(0, 1, 0);
    for (const bool voted : {true, false})
    {
        CycleSyncDirectionMap world{{{0, 1}, (c1 - c0).normalized()},
                                    {{0, 2}, (c2 - c0).normalized()},
                                    {{1, 2}, (c2 - c1).normalized()}};
        TriDECandidateMap candidates;
        candidates[{0, 1}] = {TriDECandidate{(c1 - c0).normalized(), 0.9, 0.9, true}};
        candidates[{0, 2}] = {TriDECandidate{Eigen::Vector3d(0, 0.6, 0.8), 0.9, 0.9, true},
                              TriDECandidate{(c2 - c0).normalized(), 0.8, 0.8, true}};
        candidates[{1, 2}] = {TriDECandidate{(c2 - c1).normalized(), 0.9, 0.09, voted}};
        const DirectionGraphTopology topology = BuildDirectionGraphTopology(world);
        GlobalSfM_CycleSync_Solver solver(false, "");
        EXPECT_EQ(solver.RefineDirectionsHardSelection(topology, candidates, world, {}), 1u);
        EXPECT_NEAR(world.at({0, 2}).dot((c2 - c0).normalized()), 1.0, 1e-12);
        EXPECT_EQ(world.count({1, 2}) == 0, voted);
        EXPECT_EQ(candidates.count({1, 2}) == 0, voted);
    }
}

// ---- Sign synchronisation ----

TEST(CycleSyncSolver, SignSyncClosesTrianglesAndKeepsTheHeaviestEdge)
{
    const auto positions = randomPositions(4, 5);
    const CycleSyncDirectionMap truth = exactDirections(positions, completeGraph(0, 4));
    for (const Pair flipped : {Pair(0, 3), Pair(1, 2)})
    {
        CycleSyncDirectionMap world = truth;
        world.at(flipped) *= -1.0;
        TriDECandidateMap candidates;
        for (const auto &entry : world)
            candidates[entry.first] = {TriDECandidate{entry.second, 0.9, 0.9, true}};
        candidates[flipped].front().support = candidates[flipped].front().score = 0.3; // least trusted
        const DirectionGraphTopology topology = BuildDirectionGraphTopology(world);
        GlobalSfM_CycleSync_Solver solver(false, "");
        solver.SynchronizeDirectionSigns(topology, std::vector<bool>(topology.edges.size(), true), world, candidates,
                                         false);
        for (const auto &entry : truth)
            EXPECT_NEAR(world.at(entry.first).dot(entry.second), 1.0, 1e-12) << entry.first.first << entry.first.second;
    }
}

TEST(CycleSyncSolver, SignSyncWithoutTrianglesChangesNothing)
{
    CycleSyncDirectionMap world{{{0, 1}, Eigen::Vector3d::UnitX()}, {{2, 1}, Eigen::Vector3d(0, 2, 0)}};
    const DirectionGraphTopology topology = BuildDirectionGraphTopology(world);
    GlobalSfM_CycleSync_Solver solver(true, "");
    TriDECandidateMap candidates;
    candidates[{0, 1}] = {TriDECandidate{Eigen::Vector3d::UnitX(), 0.5, 0.5, false}};
    testing::internal::CaptureStdout();
    solver.SynchronizeDirectionSigns(topology, std::vector<bool>(topology.edges.size(), true), world, candidates, true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[SignSync] Sign populations: P-A(closure-synced)=0  P-B(arbitrary-sign fresh picks)=1  "
              "P-C(cheirality-voted, no triangle)=1\n"
              "[SignSync] P-D: graph has no triangles; signs are the local cheirality votes (unclosed).\n");
    // Canonicalised: (2, 1) became (1, 2), negated and unit.
    EXPECT_EQ(world.at({1, 2}), -Eigen::Vector3d::UnitY());
    EXPECT_EQ(world.at({0, 1}), Eigen::Vector3d::UnitX());
}

TEST(CycleSyncSolver, CanonicalisationLetsTheReversedKeyWin)
{
    CycleSyncDirectionMap map{{{1, 2}, Eigen::Vector3d(2, 0, 0)}, {{2, 1}, Eigen::Vector3d(0, 3, 0)}};
    CanonicalizeDirectionMap(map);
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map.at({1, 2}), -Eigen::Vector3d::UnitY());
}

// ---- Routing ----

TEST(CycleSyncSolverRouting, TriPIsAcceptedOnATriangleRichGraph)
{
    const auto positions = randomPositions(12, 3);
    SeamSolver solver(true);
    const RouteResult r = route(solver, exactDirections(positions, completeGraph(0, 12)), {});
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(contains(r.out, "[SolverRouting] Nodes: 12, Edges: 66, Triangles: 220, Richness: 3.33333, Edge "
                                "support fraction: 1"))
        << r.out;
    EXPECT_TRUE(contains(r.out, "[TriP] ACCEPTED.")) << r.out;
    EXPECT_TRUE(solver.pureSinmin.empty());
    EXPECT_EQ(r.centres.size(), 12u);
}

TEST(CycleSyncSolverRouting, PureCycleSyncWhenTriPIsOffOrFails)
{
    const auto positions = randomPositions(10, 4);
    const CycleSyncDirectionMap directions = exactDirections(positions, completeGraph(0, 10));
    const CycleSyncCentreMap fake{{0, Eigen::Vector3d::Zero()}};
    {
        SeamSolver solver(true);
        GlobalSfM_CycleSync_Options options;
        options.trip_enable = false;
        const RouteResult r = route(solver, directions, options, {{0, 1}});
        ASSERT_TRUE(r.ok);
        EXPECT_FALSE(contains(r.out, "[SolverRouting]"));
        EXPECT_TRUE(contains(r.out, "[Cycle-Sync] Running pure Cycle-Sync (PIQP)."));
        EXPECT_TRUE(contains(r.out, "[Cycle-Sync] Fallback sign protection: excluded 1 arbitrary-sign edge(s)"));
        EXPECT_EQ(solver.tripCalls, 0);
        EXPECT_EQ(solver.pureEdges, (std::vector<std::size_t>{44}));
    }
    for (const bool nan : {false, true})
    {
        SeamSolver solver(true);
        solver.trip = [&](const CycleSyncDirectionMap &, const GlobalSfM_CycleSync_Options &, CycleSyncCentreMap &c) {
            c = {{0, Eigen::Vector3d(std::numeric_limits<double>::quiet_NaN(), 0, 0)}};
            return nan;
        };
        solver.pure = [&](const CycleSyncDirectionMap &, const GlobalSfM_CycleSync_Options &, CycleSyncCentreMap &c) {
            c = fake;
            return true;
        };
        const RouteResult r = route(solver, directions, {});
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(solver.tripCalls, 1);
        EXPECT_TRUE(contains(r.out, "[Cycle-Sync] FALLBACK: running pure Cycle-Sync (PIQP)."));
        EXPECT_FALSE(contains(r.out, "ACCEPTED"));
        EXPECT_EQ(r.centres, fake);
    }
}

TEST(CycleSyncSolverRouting, AChordlessRingForcesThePureEngine)
{
    const auto positions = randomPositions(8, 6);
    std::vector<Pair> ring;
    for (IndexT i = 0; i < 8; ++i)
        ring.emplace_back(std::min(i, (i + 1) % 8), std::max(i, (i + 1) % 8));
    SeamSolver solver(true);
    const RouteResult r = route(solver, exactDirections(positions, ring), {});
    EXPECT_TRUE(contains(r.out, "[SolverRouting] Nodes: 8, Edges: 8, Triangles: 0, Richness: 0, Edge support fraction: 0"))
        << r.out;
    EXPECT_TRUE(contains(r.out, "[SolverRouting] Triangle-free or below support fraction. Forcing pure Cycle-Sync."));
    EXPECT_TRUE(contains(r.out, "[Cycle-Sync] FALLBACK: running pure Cycle-Sync (PIQP)."));
    EXPECT_EQ(solver.tripCalls, 0);
    EXPECT_FALSE(solver.pureSinmin.empty());
}

TEST(CycleSyncSolverRouting, RetryWithSinminZeroAndTotalFailure)
{
    const auto positions = randomPositions(10, 8);
    const CycleSyncDirectionMap directions = exactDirections(positions, completeGraph(0, 10));
    GlobalSfM_CycleSync_Options options;
    options.trip_enable = false;
    {
        SeamSolver solver(true);
        solver.pure = [](const CycleSyncDirectionMap &, const GlobalSfM_CycleSync_Options &o, CycleSyncCentreMap &c) {
            c = {{0, Eigen::Vector3d(o.sinmin, 0, 0)}};
            return o.sinmin == 0.0;
        };
        const RouteResult r = route(solver, directions, options);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(solver.pureSinmin, (std::vector<double>{0.6, 0.0}));
        EXPECT_TRUE(contains(r.out, "[Cycle-Sync] NaN detected. Retrying with sinmin=0."));
        EXPECT_EQ(r.centres.at(0), Eigen::Vector3d::Zero());
    }
    {
        // A first attempt with a non-finite centre whose retry fails stays accepted.
        SeamSolver solver(false);
        solver.pure = [](const CycleSyncDirectionMap &, const GlobalSfM_CycleSync_Options &o, CycleSyncCentreMap &c) {
            c = {{0, Eigen::Vector3d(std::numeric_limits<double>::infinity(), 0, 0)}};
            return o.sinmin > 0.0;
        };
        const RouteResult r = route(solver, directions, options);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(solver.pureSinmin.size(), 2u);
    }
    {
        SeamSolver solver(true);
        options.sinmin = 0.0;
        solver.pure = [](const CycleSyncDirectionMap &, const GlobalSfM_CycleSync_Options &, CycleSyncCentreMap &) {
            return false;
        };
        const RouteResult r = route(solver, directions, options);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(solver.pureSinmin.size(), 1u);
        EXPECT_FALSE(contains(r.out, "Retrying"));
        EXPECT_EQ(r.err, "[Cycle-Sync] All solvers failed.\n");
    }
}

// The pure path keeps the largest bi-edge-connected component: two groups joined by one edge
// would otherwise come back at unrelated scales.
TEST(CycleSyncSolverRouting, OnlyTheLargerOfTwoBridgedGroupsIsPosed)
{
    auto positions = randomPositions(7, 9);
    const auto second = randomPositions(5, 10, 20);
    positions.insert(second.begin(), second.end());
    std::vector<Pair> edges = completeGraph(0, 7);
    const std::vector<Pair> small = completeGraph(20, 5);
    edges.insert(edges.end(), small.begin(), small.end());
    edges.emplace_back(6, 20);
    GlobalSfM_CycleSync_Options options;
    options.trip_enable = false;
    SeamSolver solver(true);
    const RouteResult r = route(solver, exactDirections(positions, edges), options);
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(contains(r.out, "[Cycle-Sync] Kept the largest bi-edge-connected component: 7 poses; dropped 11 "
                                "edge(s) outside it."))
        << r.out;
    ASSERT_EQ(r.centres.size(), 7u);
    for (const auto &entry : r.centres)
        EXPECT_LT(entry.first, 7u);
}
