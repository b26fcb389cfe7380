#include "align/averaging/GlobalSfM_ACD_RotationSolver.h"

#include "tests/align/AcdTestGraph.h"

#include <gtest/gtest.h>

#include <tbb/global_control.h>

#include <Eigen/Geometry>

#include <sstream>

using namespace korvenda::test;
using mvg::IndexT;
using mvg::Pair;
using mvg::Pair_Set;
using mvg::rotation_averaging::Relative_Pair_Hessian;
using mvg::rotation_averaging::RelativeRotation;
using mvg::rotation_averaging::RelativeRotations;
using mvg::sfm::ACDOptions;
using mvg::sfm::GlobalSfM_ACD_RotationSolver;

namespace {

using Hessians = std::map<Pair, Relative_Pair_Hessian>;
using GlobalRotations = std::map<IndexT, Eigen::Matrix3d>;

const double kDeg = M_PI / 180.0;

Eigen::Matrix3d rotZ(double degrees)
{
    return Eigen::AngleAxisd(degrees * kDeg, Eigen::Vector3d::UnitZ()).toRotationMatrix();
}

// Runs the solver quietly (the component routine always writes) and returns its result.
struct RunResult
{
    bool ok = false;
    GlobalRotations rotations;
    Pair_Set rejected;
    RelativeRotations relatives;
    std::string out;
    std::string err;
};

RunResult run(RelativeRotations relatives, const Hessians &hessians = {}, const ACDOptions &options = {},
              bool verbose = false)
{
    RunResult r;
    r.relatives = std::move(relatives);
    r.rejected.insert(Pair(99, 99)); // cleared on entry
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    r.ok = GlobalSfM_ACD_RotationSolver(verbose).Run(r.relatives, hessians, r.rotations, options, &r.rejected);
    r.err = testing::internal::GetCapturedStderr();
    r.out = testing::internal::GetCapturedStdout();
    return r;
}

SyntheticRotationScene scene(int poses, double noiseDeg, double outliers = 0.0, unsigned seed = 3)
{
    SyntheticRotationOptions o;
    o.poses = poses;
    o.neighbours = 8;
    o.noiseDeg = noiseDeg;
    o.outlierFraction = outliers;
    o.seed = seed;
    return makeSyntheticRotationScene(o);
}

std::size_t countOf(const std::string &text, const std::string &what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

} // namespace

TEST(AcdSolverExits, EmptyInputAndClampWarning)
{
    GlobalRotations previous{{7, rotZ(3)}};
    ACDOptions bad;
    bad.information_blend_ceres = 1.5;
    bad.tau_min = -1;
    bad.max_edge_weight = 0.5;
    struct Case
    {
        ACDOptions options;
        std::string err;
    };
    for (const Case &c : {Case{bad, "[ACD] WARNING: out-of-domain ACD option(s) were clamped to their valid range.\n"},
                          Case{ACDOptions(), ""}}) {
        RunResult r;
        r.rotations = previous;
        r.rejected.insert(Pair(1, 2));
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        r.ok = GlobalSfM_ACD_RotationSolver(true).Run(r.relatives, {}, r.rotations, c.options, &r.rejected);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.rotations, previous);
        EXPECT_TRUE(r.rejected.empty());
    }
}

TEST(AcdSolverExits, ClampedOptionsAreTheOnesUsed)
{
    // A 4-clique with weights 0.5 .. 3: inside [1/5, 5] after clamping max_edge_weight
    // from 0.5 to 5, all clamped if the range had collapsed to [1, 1].
    RelativeRotations clique;
    const float weights[] = {0.5f, 1.0f, 1.0f, 1.0f, 1.0f, 3.0f};
    int k = 0;
    for (IndexT i = 1; i <= 4; ++i)
        for (IndexT j = i + 1; j <= 4; ++j)
            clique.emplace_back(i, j, rotZ(10.0 * (j - i)), weights[k++]);
    ACDOptions bad;
    bad.max_edge_weight = 0.5;
    bad.tau_min = -1;
    const RunResult r = run(clique, {}, bad, true);
    ASSERT_TRUE(r.ok) << r.err;
    EXPECT_EQ(countOf(r.err, "[ACD] WARNING: out-of-domain ACD option(s) were clamped"), 1u);
    EXPECT_NE(r.out.find("[ACD] Isotropic weights:\n  pinned to floor (raw w <= 1e-6):    0\n"
                         "  hit max_edge_weight clamp:           0\n  hit 1/max_edge_weight clamp:         0\n"),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(r.rotations.at(4).isApprox(rotZ(30), 1e-9));
}

TEST(AcdSolverExits, TreeIsTooSmall)
{
    for (const RelativeRotations &tree : {RelativeRotations{RelativeRotation(1, 2, rotZ(10))},
                                          RelativeRotations{RelativeRotation(1, 2, rotZ(10)), RelativeRotation(2, 3, rotZ(10)),
                                                            RelativeRotation(2, 4, rotZ(10))}}) {
        const RunResult r = run(tree, {}, {}, true);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.err, "[ACD] Graph too small after filtering.\n");
        EXPECT_TRUE(r.rejected.empty());
        EXPECT_TRUE(r.relatives.empty());
        EXPECT_NE(r.out.find("  (no triplets found; graph is a tree or has no cycles)"), std::string::npos);
    }
}

TEST(AcdSolverExits, TwoTrianglesJoinedByABridge)
{
    RelativeRotations r{RelativeRotation(1, 2, rotZ(10)), RelativeRotation(2, 3, rotZ(20)), RelativeRotation(1, 3, rotZ(30)),
                        RelativeRotation(3, 4, rotZ(5)),  RelativeRotation(4, 5, rotZ(15)), RelativeRotation(5, 6, rotZ(25)),
                        RelativeRotation(4, 6, rotZ(40))};
    const RunResult result = run(r, {}, {}, true);
    ASSERT_TRUE(result.ok) << result.err;
    ASSERT_EQ(result.rotations.size(), 3u);
    EXPECT_EQ(result.rotations.begin()->first, 4u);
    EXPECT_TRUE(result.rotations.at(4).isApprox(Eigen::Matrix3d::Identity(), 1e-12));
    EXPECT_TRUE(result.rotations.at(6).isApprox(rotZ(40), 1e-9));
    EXPECT_EQ(result.relatives.size(), 3u);
    EXPECT_NE(result.out.find("[ACD] Connectivity contract: graph was disconnected; kept the largest component (3 "
                              "poses, 3 edges); dropped 3 poses and 4 edges."),
              std::string::npos);
    EXPECT_NE(result.out.find("Found #global_rotations: 3\nTiming: "), std::string::npos);
}

TEST(AcdSolverExits, OppositePairsAreParallelEdges)
{
    const RunResult r = run({RelativeRotation(1, 2, rotZ(10)), RelativeRotation(2, 1, rotZ(-12))});
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.rotations.size(), 2u);
    EXPECT_EQ(r.relatives.size(), 2u);
    EXPECT_NEAR(Eigen::AngleAxisd(r.rotations.at(2) * r.rotations.at(1).transpose()).angle(), 11 * kDeg, 1e-6);
}

TEST(AcdSolverLog, PhasesPerMethod)
{
    const SyntheticRotationScene s = scene(30, 1.0);
    struct Case
    {
        const char *name;
        int method;
        bool iso;
        bool aniso;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    const Case cases[] = {
        {"defaults", 1, true, true,
         {"[ACD] Starting isotropic ACD initialization...", "[ACD] Median residual after ISO: ",
          "(cascade refinement, warm-started)", "[ACD] Selection (init rollback): ANISO-cascade F=",
          "[ACD] Starting AIRLS refinement...", "[ACD] Selection (airls race): ANISO-AIRLS F=",
          "[ACD] AIRLS traces: aniso iters=", "[ACD] Anisotropic-selection frequency: init rollback kept ANISO ",
          "[ACD] Worst rotation edges (global fitting error):", "     [20] (",
          "[ACD] Cameras after bi-edge cleanup: 30\n[ACD] Edges after bi-edge cleanup:   ", "Found #global_rotations: 30"},
         {"ANISO-paper", "Cleanup dropped"}},
        {"method ACD", 0, true, true,
         {"[ACD] Starting anisotropic ACD initialization (identity cold start)...", "[ACD:ANISO-paper] restart 2/2"},
         {"AIRLS", "Selection", "[ACD:ISO]", "Robustly-rejected"}},
        {"no isotropic start", 1, false, true,
         {"[ACD:ANISO-paper] restart 1/2", "[ACD] Selection (airls race)",
          "init rollback kept ANISO 0 / reverted to ISO 0; AIRLS race won by "},
         {"[ACD:ISO]", "init rollback)"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ACDOptions o;
        o.method = c.method;
        o.use_isotropic_preinitialization = c.iso;
        o.run_anisotropic_acd_initialization = c.aniso;
        const RunResult r = run(s.relatives, {}, o, true);
        ASSERT_TRUE(r.ok);
        for (const std::string &text : c.present)
            EXPECT_NE(r.out.find(text), std::string::npos) << text;
        for (const std::string &text : c.absent)
            EXPECT_EQ(r.out.find(text), std::string::npos) << text;
    }
    EXPECT_EQ(countOf(run(s.relatives, {}, {}, true).out, "[ACD] Selection ("), 2u);

    ACDOptions none;
    none.use_isotropic_preinitialization = false;
    none.run_anisotropic_acd_initialization = false;
    const RunResult r = run(s.relatives, {}, none, true);
    EXPECT_TRUE(r.ok);
    EXPECT_NE(r.err.find("[ACD] WARNING: no ACD initialization was computed"), std::string::npos);
}

TEST(AcdSolverLog, QuietWithoutVerbose)
{
    const RunResult r = run(scene(30, 1.0).relatives);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.find("[ACD"), std::string::npos);
    EXPECT_NE(r.out.find("CleanGraph_KeepLargestBiEdge_Nodes():: => connected Component: "), std::string::npos);
}

TEST(AcdSolverSynthetic, ExactRelativesGiveTheTruth)
{
    for (int poses : {50, 200}) {
        const SyntheticRotationScene s = scene(poses, 0.0);
        const RunResult r = run(s.relatives);
        ASSERT_TRUE(r.ok);
        ASSERT_EQ(int(r.rotations.size()), poses);
        EXPECT_EQ(r.relatives.size(), s.relatives.size());
        const Eigen::Matrix3d T = s.truth[0].transpose();
        double worst = 0;
        for (const auto &[id, R] : r.rotations)
            worst = std::max(worst, Eigen::AngleAxisd(R.transpose() * (s.truth[id] * T)).angle());
        EXPECT_LT(worst, 1e-9) << poses;
        EXPECT_TRUE(r.rejected.empty());
    }
}

TEST(AcdSolverSynthetic, NoiseAndOutliers)
{
    struct Case
    {
        int poses;
        double sigmaDeg;
        double outliers;
    };
    for (const Case &c : {Case{100, 1.0, 0.0}, Case{300, 2.0, 0.0}, Case{150, 1.0, 0.1}, Case{500, 2.0, 0.3}}) {
        SCOPED_TRACE(testing::Message() << c.poses << " poses, sigma " << c.sigmaDeg << ", outliers " << c.outliers);
        const SyntheticRotationScene s = scene(c.poses, c.sigmaDeg, c.outliers, 7);
        const RunResult r = run(s.relatives);
        ASSERT_TRUE(r.ok);
        EXPECT_LE(median(rotationErrors(s.truth, r.rotations)), c.sigmaDeg * kDeg);
        EXPECT_GE(r.rotations.size(), std::size_t(0.95 * c.poses));
        // Every outlier is gone from the graph or reported as rejected.
        std::set<Pair> kept;
        for (const RelativeRotation &x : r.relatives) {
            kept.insert(Pair(x.i, x.j));
            EXPECT_TRUE(r.rotations.count(x.i) && r.rotations.count(x.j));
        }
        for (const Pair &p : s.outliers)
            EXPECT_TRUE(!kept.count(p) || r.rejected.count(p)) << p.first << "-" << p.second;
        for (const Pair &p : r.rejected)
            EXPECT_TRUE(kept.count(p));
    }
}

TEST(AcdSolverSynthetic, AnisotropicRefinementUsesTheInformation)
{
    // Noise drawn from per-edge Hessians: ANISO-AIRLS is no worse than ISO-AIRLS + 5 %.
    for (unsigned seed : {1u, 2u}) {
        SyntheticRotationOptions o;
        o.poses = 150;
        o.anisotropic = true;
        o.anisotropicNoiseDeg = 4.0;
        o.seed = seed;
        const SyntheticRotationScene s = makeSyntheticRotationScene(o);
        mvg::sfm::acd::InformationMap hessians;
        std::map<Pair, int> producers;
        for (const auto &[pair, h] : s.hessians) {
            hessians[pair] = h.hessian;
            producers[pair] = h.producer;
        }
        AcdFixture f(s.relatives, {}, hessians, producers);
        mvg::sfm::acd::Rotations start(f.graph.N, Eigen::Matrix3d::Identity());
        mvg::sfm::acd::SolveACDWithRestarts(*f.ctx, f.graph.Ciso, start, "ISO");
        const double m0 = mvg::sfm::acd::MedianResidualDeg(*f.ctx, start);
        mvg::sfm::acd::Rotations aniso = start, iso = start;
        int a, b, c;
        mvg::sfm::acd::RefineRotationsAIRLS(*f.ctx, aniso, true, m0, a, b, c);
        mvg::sfm::acd::RefineRotationsAIRLS(*f.ctx, iso, false, m0, a, b, c);
        const double anisoError = medianError(s, f.graph, aniso);
        const double isoError = medianError(s, f.graph, iso);
        EXPECT_LE(anisoError, 1.05 * isoError) << "seed " << seed;
        RecordProperty("aniso_over_iso_" + std::to_string(seed), std::to_string(anisoError / isoError));
    }
}

TEST(AcdSolverDeterminism, SameBitsForOneAndEightThreads)
{
    const SyntheticRotationScene s = scene(300, 2.0, 0.2, 9);
    RunResult results[2];
    const int threads[2] = {1, 8};
    for (int k = 0; k < 2; ++k) {
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads[k]);
        results[k] = run(s.relatives);
        ASSERT_TRUE(results[k].ok);
    }
    ASSERT_EQ(results[0].rotations.size(), results[1].rotations.size());
    for (const auto &[id, R] : results[0].rotations)
        EXPECT_EQ(std::memcmp(R.data(), results[1].rotations.at(id).data(), sizeof(double) * 9), 0) << id;
    EXPECT_EQ(results[0].rejected, results[1].rejected);
    EXPECT_EQ(results[0].relatives.size(), results[1].relatives.size());
}
