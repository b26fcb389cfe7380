#include "align/averaging/ACDInternal.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <cmath>

using namespace mvg::sfm::acd;
using mvg::IndexT;
using mvg::Pair;
using mvg::Pair_Set;

namespace {

Matrix3d rotZ(double degrees)
{
    return Eigen::AngleAxisd(degrees * M_PI / 180.0, Vector3d::UnitZ()).toRotationMatrix();
}

RelativeMap mapOf(const RelativeRotations &relatives)
{
    RelativeMap map;
    for (const RelativeRotation &r : relatives)
        map[Pair(r.i, r.j)] = r;
    return map;
}

// A triangle 1-2-3 whose loop closes with the given error about z.
RelativeRotations triangle(IndexT a, IndexT b, IndexT c, double loopErrorDeg)
{
    return {RelativeRotation(a, b, rotZ(10)), RelativeRotation(b, c, rotZ(20)),
            RelativeRotation(a, c, rotZ(30 + loopErrorDeg))};
}

} // namespace

TEST(AcdFindTriplets, ListsEveryTriangleOnce)
{
    std::vector<std::array<IndexT, 3>> triplets;
    FindTriplets(Pair_Set{{1, 2}, {1, 3}, {2, 3}, {3, 4}}, triplets);
    EXPECT_EQ(triplets, (std::vector<std::array<IndexT, 3>>{{1, 2, 3}}));

    FindTriplets(Pair_Set{{1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}}, triplets);
    EXPECT_EQ(triplets, (std::vector<std::array<IndexT, 3>>{{1, 2, 3}, {1, 2, 4}, {1, 3, 4}, {2, 3, 4}}));

    FindTriplets(Pair_Set{{1, 2}, {2, 1}}, triplets);
    EXPECT_TRUE(triplets.empty());

    // A reversed duplicate of a pair does not list its triangle twice.
    FindTriplets(Pair_Set{{1, 2}, {2, 1}, {3, 1}, {2, 3}}, triplets);
    EXPECT_EQ(triplets, (std::vector<std::array<IndexT, 3>>{{1, 2, 3}}));
}

TEST(AcdLoopErrorBin, HalfDegreeBins)
{
    const std::pair<double, int> cases[] = {{0.0, 0},   {0.49, 0},    {0.5, 1},   {3.2, 6},    {10.0, 20},
                                            {10.2, 20}, {179.9, 359}, {180.0, 360}, {500.0, 360}};
    for (const auto &[error, bin] : cases)
        EXPECT_EQ(LoopErrorBin(error), bin) << error;
}

TEST(AcdTripletSupport, CountsSupportBadAndHistogram)
{
    struct Case
    {
        double loopErrorDeg;
        int bad;
        int bin;
    };
    for (const Case &c : {Case{0.0, 0, 0}, Case{9.8, 0, 19}, Case{10.2, 1, 20}, Case{40.2, 1, 80}}) {
        SCOPED_TRACE(c.loopErrorDeg);
        const PrefilterGraph g = BuildPrefilterGraph(mapOf(triangle(1, 2, 3, c.loopErrorDeg)));
        const TripletSupport s = CountTripletSupport(g, 10.0);
        EXPECT_EQ(s.support, (std::vector<int>{1, 1, 1}));
        EXPECT_EQ(s.bad, (std::vector<int>{c.bad, c.bad, c.bad}));
        LoopErrorHistogram expected{};
        expected[c.bin] = 1; // the triangle enters once, from its edge (1, 2)
        EXPECT_EQ(s.histogram, expected);
    }
}

TEST(AcdTripletSupport, ErrorAtTheThresholdIsNotBad)
{
    const RelativeRotations r = triangle(1, 2, 3, 10.0);
    const double error = RotationAngle(rotZ(30 + 10.0).transpose() * rotZ(20) * rotZ(10)) * 180.0 / M_PI;
    const PrefilterGraph g = BuildPrefilterGraph(mapOf(r));
    // Edge (1, 2) composes its loop as R_13ᵀ · R_23 · R_12, exactly as above.
    EXPECT_EQ(CountTripletSupport(g, error).bad[0], 0);
    EXPECT_EQ(CountTripletSupport(g, std::nextafter(error, 0.0)).bad[0], 1);
}

TEST(AcdTripletSupport, EdgesOrientedAgainstTheirIds)
{
    // The same consistent loop with pairs stored in both orders closes at 0.
    RelativeRotations r{RelativeRotation(2, 1, rotZ(-10)), RelativeRotation(3, 2, rotZ(-20)),
                        RelativeRotation(1, 3, rotZ(30))};
    const TripletSupport s = CountTripletSupport(BuildPrefilterGraph(mapOf(r)), 10.0);
    EXPECT_EQ(s.bad, (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(s.histogram[0], 1);
}

TEST(AcdTripletSupport, TreeHasNoSupport)
{
    RelativeRotations r{RelativeRotation(1, 2, rotZ(5)), RelativeRotation(2, 3, rotZ(5))};
    const TripletSupport s = CountTripletSupport(BuildPrefilterGraph(mapOf(r)), 10.0);
    EXPECT_EQ(s.support, (std::vector<int>{0, 0}));
    EXPECT_EQ(s.bad, (std::vector<int>{0, 0}));
    EXPECT_EQ(ComputeLoopErrorPercentiles(s.histogram).total, 0);
}

TEST(AcdLoopErrorPercentiles, KnownAnswers)
{
    LoopErrorHistogram eight{};
    eight[6] = 8;
    const LoopErrorPercentiles p8 = ComputeLoopErrorPercentiles(eight);
    EXPECT_EQ(p8.total, 8);
    EXPECT_EQ(p8.p25, 3.0);
    EXPECT_EQ(p8.median, 3.0);
    EXPECT_EQ(p8.p75, 3.0);
    EXPECT_EQ(p8.max, 3.0);

    LoopErrorHistogram one{};
    one[6] = 1; // a single triangle at 3.2°: every target is 0
    const LoopErrorPercentiles p1 = ComputeLoopErrorPercentiles(one);
    EXPECT_EQ(p1.p25, 0.0);
    EXPECT_EQ(p1.median, 0.0);
    EXPECT_EQ(p1.p75, 0.0);
    EXPECT_EQ(p1.max, 3.0);

    LoopErrorHistogram spread{};
    spread[0] = 1;
    spread[2] = 1;
    spread[4] = 1;
    spread[360] = 1; // targets 1, 2, 3 of 4
    const LoopErrorPercentiles ps = ComputeLoopErrorPercentiles(spread);
    EXPECT_EQ(ps.p25, 0.0);
    EXPECT_EQ(ps.median, 1.0);
    EXPECT_EQ(ps.p75, 2.0);
    EXPECT_EQ(ps.max, 180.0);

    const LoopErrorPercentiles none = ComputeLoopErrorPercentiles(LoopErrorHistogram{});
    EXPECT_EQ(none.total, 0);
    EXPECT_EQ(none.max, 0.0);
}

TEST(AcdTripletPrefilter, KeepRules)
{
    // Edge (1,2) lies in triangle 1-2-3 (closing at 3.2°) and 1-2-4 (closing at 40.2°).
    RelativeRotations r{RelativeRotation(1, 2, rotZ(10)), RelativeRotation(2, 3, rotZ(20)),
                        RelativeRotation(1, 3, rotZ(33.2)), RelativeRotation(2, 4, rotZ(20)),
                        RelativeRotation(1, 4, rotZ(70.2)), RelativeRotation(4, 5, rotZ(1))};
    mvg::sfm::ACDOptions options;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(TripletPrefilter(r, options, true));
    const std::string log = testing::internal::GetCapturedStdout();
    // (2,4) and (1,4) close only at 40° and go; (4,5) has no triangle and stays; then
    // the component cleanup keeps triangle 1-2-3.
    Pair_Set kept;
    for (const RelativeRotation &x : r)
        kept.insert(Pair(x.i, x.j));
    EXPECT_EQ(kept, (Pair_Set{{1, 2}, {1, 3}, {2, 3}}));
    EXPECT_NE(log.find("[ACD] Triplet pre-filtering (max error: 10 deg)\n"), std::string::npos);
    EXPECT_NE(log.find("[ACD] Edges before triplet filtering: 6\n[ACD] Edges after triplet filtering:  4\n"
                       "[ACD] Zero-support edges (kept, unvalidated): 1\n"),
              std::string::npos);
    EXPECT_NE(log.find("[ACD] Cameras after connected component cleanup: 3\n"
                       "[ACD] Edges after connected component cleanup:   3\n"),
              std::string::npos);
    EXPECT_NE(log.find("[ACD] Triplet loop errors over 2 triplets (deg): p25=0  median=3  p75=3  max=40\n"),
              std::string::npos)
        << log;
}

TEST(AcdTripletPrefilter, DuplicatesAndNoRemoval)
{
    // A pair listed twice keeps the later rotation once; nothing removed means no cleanup.
    RelativeRotations r = triangle(1, 2, 3, 0.0);
    r.insert(r.begin(), RelativeRotation(1, 2, rotZ(90)));
    mvg::sfm::ACDOptions options;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(TripletPrefilter(r, options, true));
    const std::string log = testing::internal::GetCapturedStdout();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_TRUE(r[0].Rij.isApprox(rotZ(10), 1e-15));
    EXPECT_NE(log.find("[ACD] Triplet filtering removed no edges; skipping connected component cleanup.\n"),
              std::string::npos);
    EXPECT_EQ(log.find("CleanGraph_KeepLargestBiEdge_Nodes"), std::string::npos);
}

TEST(AcdConnectivityContract, TwoTrianglesJoinedByABridge)
{
    RelativeRotations r = triangle(1, 2, 3, 0.0);
    const RelativeRotations other = triangle(4, 5, 6, 0.0);
    r.insert(r.end(), other.begin(), other.end());
    r.emplace_back(3, 4, rotZ(7));
    testing::internal::CaptureStdout();
    ConnectivityContract(r, true);
    const std::string log = testing::internal::GetCapturedStdout();
    Pair_Set kept;
    for (const RelativeRotation &x : r)
        kept.insert(Pair(x.i, x.j));
    EXPECT_EQ(kept, (Pair_Set{{4, 5}, {5, 6}, {4, 6}})); // equal sizes: the highest id wins
    EXPECT_NE(log.find("[ACD] Connectivity contract: graph was disconnected; kept the largest component (3 poses, 3 "
                       "edges); dropped 3 poses and 4 edges.\n"),
              std::string::npos)
        << log;
}

TEST(AcdLoopConsistencyReport, NoTriplets)
{
    testing::internal::CaptureStdout();
    ReportLoopConsistency({RelativeRotation(1, 2), RelativeRotation(2, 1)});
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(log, "\n[ACD] BEFORE rotation averaging - raw relative rotation triplet loop-consistency errors (0 "
                   "triplets):\n  (no triplets found; graph is a tree or has no cycles)\n");
}
