#include "align/translation/GlobalTranslations.h"
#include "align/translation/TripletTranslation.h"
#include "camera/mvg/cameras/PinholeIntrinsic.h"
#include "tests/align/CycleSyncSolverScene.h"
#include "tests/align/SyntheticRotationGraph.h"

#include <gtest/gtest.h>


#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <string>

using align::RelativeMotion;
using align::RelativeMotionGroup;
using align::RelativeMotionGroups;

namespace {

// Cameras on a 6 x 5 grid of unit spacing at random heights and orientations, and a quarter of
// the triplets of near poses, each turned into one group of relative motions at its own scale;
// wrongShare of the groups carry random translations.
struct TranslationScene
{
    std::map<mvg::IndexT, Eigen::Matrix3d> rotations;
    std::map<mvg::IndexT, Eigen::Vector3d> centres;
    RelativeMotionGroups groups;
};

TranslationScene makeTranslationScene(double wrongShare, double noiseDeg, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    std::normal_distribution<double> normal(0.0, 1.0);
    TranslationScene s;
    const int columns = 6, rows = 5;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const mvg::IndexT id = mvg::IndexT(r * columns + c);
            s.centres[id] = Eigen::Vector3d(c + 0.2 * uniform(rng), r + 0.2 * uniform(rng), 0.5 * uniform(rng));
            s.rotations[id] = korvenda::test::randomRotation(rng);
        }
    const auto motion = [&](mvg::IndexT i, mvg::IndexT j, double scale) {
        RelativeMotion m;
        m.poses = {i, j};
        m.rotation = s.rotations[j] * s.rotations[i].transpose();
        const Eigen::Vector3d ti = -s.rotations[i] * s.centres[i], tj = -s.rotations[j] * s.centres[j];
        m.translation = scale * (tj - m.rotation * ti);
        const double sigma = noiseDeg * M_PI / 180.0;
        m.translation = korvenda::test::rotationFromVector(
                            Eigen::Vector3d(sigma * normal(rng), sigma * normal(rng), sigma * normal(rng)))
                        * m.translation;
        return m;
    };
    const auto addTriplet = [&](mvg::IndexT a, mvg::IndexT b, mvg::IndexT c) {
        const double scale = 0.5 + uniform(rng);
        RelativeMotionGroup group{motion(a, b, scale), motion(b, c, scale), motion(a, c, scale)};
        if (uniform(rng) < wrongShare)
            for (RelativeMotion &m : group)
                m.translation = Eigen::Vector3d(normal(rng), normal(rng), normal(rng));
        s.groups.push_back(group);
    };
    // Every triangle among each pose's grid neighbours within two steps.
    const auto near = [&](mvg::IndexT a, mvg::IndexT b) {
        return std::abs(int(a % columns) - int(b % columns)) <= 2 && std::abs(int(a / columns) - int(b / columns)) <= 2;
    };
    const mvg::IndexT n = mvg::IndexT(rows * columns);
    for (mvg::IndexT a = 0; a < n; ++a)
        for (mvg::IndexT b = a + 1; b < n; ++b)
            for (mvg::IndexT c = b + 1; c < n; ++c)
                if (near(a, b) && near(b, c) && near(a, c) && uniform(rng) < 0.25)
                    addTriplet(a, b, c);
    return s;
}

using Averager = std::function<bool(const RelativeMotionGroups &, const std::map<mvg::IndexT, Eigen::Matrix3d> &,
                                    std::map<mvg::IndexT, Eigen::Vector3d> &)>;

const std::vector<std::pair<std::string, Averager>> &averagers()
{
    static const std::vector<std::pair<std::string, Averager>> list{
        {"L1", [](const auto &g, const auto &r, auto &c) { return align::averageTranslationsL1(g, r, c); }},
        {"L2 chordal", [](const auto &g, const auto &r, auto &c) { return align::averageTranslationsChordal(g, r, false, c); }},
        {"soft-L1 chordal", [](const auto &g, const auto &r, auto &c) { return align::averageTranslationsChordal(g, r, true, c); }},
    };
    return list;
}

} // namespace

// Every method recovers the centres from triplets of which a fifth are wrong: within 1 % of the
// grid spacing after a similarity fit (the median; every centre within 3 %).
TEST(TripletTranslationAveraging, MethodsRecoverCentresDespiteWrongTriplets)
{
    const TranslationScene s = makeTranslationScene(0.2, 0.05, 3);
    for (const auto &[name, average] : averagers()) {
        SCOPED_TRACE(name);
        std::map<mvg::IndexT, Eigen::Vector3d> centres;
        ASSERT_TRUE(average(s.groups, s.rotations, centres));
        EXPECT_EQ(centres.size(), s.centres.size());
        const korvenda::test::PlacementError error = korvenda::test::placementErrors(centres, s.centres);
        EXPECT_LT(error.median, 0.01);
        EXPECT_LT(error.largest, 0.03);
    }
}

// Fewer than three poses, or a graph without a 2-edge-connected part of three poses: no result.
TEST(TripletTranslationAveraging, TooFewPosesFail)
{
    TranslationScene s = makeTranslationScene(0.0, 0.0, 4);
    RelativeMotionGroups pair{{s.groups[0][0]}};
    for (const auto &[name, average] : averagers()) {
        SCOPED_TRACE(name);
        std::map<mvg::IndexT, Eigen::Vector3d> centres;
        EXPECT_FALSE(average(RelativeMotionGroups{}, s.rotations, centres));
        EXPECT_FALSE(average(pair, s.rotations, centres));
    }
}

// Repeated runs give bitwise equal centres.
TEST(TripletTranslationAveraging, RepeatRunsAreBitwiseEqual)
{
    const TranslationScene s = makeTranslationScene(0.2, 0.1, 5);
    for (const auto &[name, average] : averagers()) {
        SCOPED_TRACE(name);
        std::map<mvg::IndexT, Eigen::Vector3d> first, second;
        ASSERT_TRUE(average(s.groups, s.rotations, first));
        ASSERT_TRUE(average(s.groups, s.rotations, second));
        EXPECT_EQ(first, second);
    }
}

// The L1 program's optimum agrees with cvxopt's on the same small instance.
TEST(TripletTranslationAveraging, L1OptimumMatchesCvxopt)
{
    // The first interpreter on the path may be a private one without the system's packages.
    std::string python;
    for (const char *candidate : {"python3", "/usr/bin/python3"})
        if (python.empty() && std::system((std::string(candidate) + " -c 'import cvxopt' >/dev/null 2>&1").c_str()) == 0)
            python = candidate;
    if (python.empty())
        GTEST_SKIP() << "python3 with cvxopt (python3-cvxopt) is not installed";
    TranslationScene s = makeTranslationScene(0.2, 0.5, 6);
    s.groups.resize(8); // the first row of the grid: poses 0-6 and 7-12
    std::map<mvg::IndexT, Eigen::Vector3d> centres;
    double ours = 0.0;
    ASSERT_TRUE(align::averageTranslationsL1(s.groups, s.rotations, centres, &ours));

    // Variables: T of every pose (the lowest fixed at 0 by equalities), one scale per group and
    // three slacks per motion; the same program written out for cvxopt.
    const std::string data = testing::TempDir() + "l1_instance.txt";
    {
        std::ofstream out(data);
        out.precision(17);
        for (std::size_t g = 0; g < s.groups.size(); ++g)
            for (const RelativeMotion &m : s.groups[g]) {
                out << g << ' ' << m.poses.first << ' ' << m.poses.second;
                for (int r = 0; r < 3; ++r)
                    for (int c = 0; c < 3; ++c)
                        out << ' ' << m.rotation(r, c);
                out << ' ' << m.translation.transpose() << '\n';
            }
    }
    const std::string script = R"PY(
import sys
from cvxopt import matrix, spmatrix, solvers
solvers.options['show_progress'] = False
rows = [l.split() for l in open(sys.argv[1]) if l.strip()]
motions = [(int(r[0]), int(r[1]), int(r[2]), [float(v) for v in r[3:12]], [float(v) for v in r[12:15]]) for r in rows]
poses = sorted({m[1] for m in motions} | {m[2] for m in motions})
groups = sorted({m[0] for m in motions})
pi = {p: 3 * k for k, p in enumerate(poses)}
gi = {g: 3 * len(poses) + k for k, g in enumerate(groups)}
first_slack = 3 * len(poses) + len(groups)
n = first_slack + 3 * len(motions)
G, h = [], []
for k, (g, i, j, R, t) in enumerate(motions):
    for c in range(3):
        row = {pi[j] + c: 1.0, gi[g]: -t[c]}
        for d in range(3):
            row[pi[i] + d] = row.get(pi[i] + d, 0.0) - R[3 * c + d]
        s = first_slack + 3 * k + c
        below = dict(row); below[s] = -1.0
        above = {v: -w for v, w in row.items()}; above[s] = -1.0
        G.append(below); h.append(0.0)
        G.append(above); h.append(0.0)
for k in range(len(motions) * 3):
    G.append({first_slack + k: -1.0}); h.append(0.0)
for g in groups:
    G.append({gi[g]: -1.0}); h.append(-1.0)
I, J, V = [], [], []
for r, row in enumerate(G):
    for v, w in row.items():
        I.append(r); J.append(v); V.append(w)
Gm = spmatrix(V, I, J, (len(G), n))
A = spmatrix([1.0, 1.0, 1.0], [0, 1, 2], [0, 1, 2], (3, n))
c = matrix([0.0] * first_slack + [1.0] * (3 * len(motions)))
sol = solvers.lp(c, Gm, matrix(h), A, matrix([0.0, 0.0, 0.0]))
print(sol['status'], sol['primal objective'])
)PY";
    const std::string scriptPath = testing::TempDir() + "l1_cvxopt.py";
    std::ofstream(scriptPath) << script;
    FILE *pipe = popen((python + " " + scriptPath + " " + data).c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char status[64] = {};
    double theirs = -1.0;
    const int read = std::fscanf(pipe, "%63s %lf", status, &theirs);
    pclose(pipe);
    ASSERT_EQ(read, 2);
    EXPECT_STREQ(status, "optimal");
    EXPECT_NEAR(ours, theirs, 1e-5 * std::max(1.0, theirs));
}

// A noise-free triplet: the robust estimate recovers the translations up to scale and keeps
// every track; a fifth of wrong tracks are left out.
TEST(TripletTranslation, RecoversTripletUpToScale)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    mvg::cameras::Pinhole_Intrinsic camera(1000, 800, 900.0, 500.0, 400.0);
    align::TripletObservations obs;
    std::array<Eigen::Vector3d, 3> centres{Eigen::Vector3d(0, 0, 0), Eigen::Vector3d(1, 0.1, 0), Eigen::Vector3d(0.4, 1, 0.1)};
    std::array<Eigen::Vector3d, 3> translations;
    for (int v = 0; v < 3; ++v) {
        obs.rotations[v] = korvenda::test::rotationFromVector(Eigen::Vector3d(0.05 * uniform(rng), 0.05 * uniform(rng), 0.05 * uniform(rng)));
        translations[v] = -obs.rotations[v] * centres[v];
    }
    const int tracks = 60, wrong = 12;
    for (int k = 0; k < tracks; ++k) {
        const Eigen::Vector3d X(0.5 + 2.0 * uniform(rng), 0.5 + 2.0 * uniform(rng), 6.0 + uniform(rng));
        std::array<Eigen::Vector2d, 3> pixels;
        std::array<Eigen::Vector3d, 3> bearings;
        for (int v = 0; v < 3; ++v) {
            pixels[v] = camera.project(obs.rotations[v] * X + translations[v]);
            if (k < wrong && v == 2)
                pixels[v] += Eigen::Vector2d(40.0 + 100.0 * std::abs(uniform(rng)), 60.0);
            bearings[v] = camera(pixels[v]);
        }
        obs.cameras.push_back({&camera, &camera, &camera});
        obs.pixels.push_back(pixels);
        obs.bearings.push_back(bearings);
    }
    align::TripletTranslations result;
    std::vector<std::uint32_t> inliers;
    ASSERT_TRUE(align::estimateTripletTranslations(obs, 1, 20, result, inliers));
    EXPECT_EQ(inliers.size(), std::size_t(tracks - wrong));
    EXPECT_EQ(inliers.front(), std::uint32_t(wrong));
    // Translations relative to the first camera, compared after removing the scale.
    const Eigen::Vector3d t1 = translations[1] - obs.rotations[1] * obs.rotations[0].transpose() * translations[0];
    const double scale = result.translations[1].norm() / t1.norm();
    for (int v = 1; v < 3; ++v) {
        const Eigen::Vector3d truth = translations[v] - obs.rotations[v] * obs.rotations[0].transpose() * translations[0];
        EXPECT_LT((result.translations[v] / scale - truth).norm(), 1e-4) << v;
    }
}
