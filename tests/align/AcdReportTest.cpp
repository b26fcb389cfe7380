#include "tests/align/AcdTestGraph.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <limits>
#include <sstream>

using namespace mvg::sfm::acd;
using namespace korvenda::test;

namespace {

Matrix3d rotZ(double degrees)
{
    return Eigen::AngleAxisd(degrees * M_PI / 180.0, Vector3d::UnitZ()).toRotationMatrix();
}

std::vector<std::string> linesStartingWith(const std::string &text, const std::string &prefix)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0)
            out.push_back(line);
    return out;
}

// A ring 0-1-2-3-0 whose edges disagree with identity rotations by 1, 2, 3 and 4 degrees.
RelativeRotations ringWithResiduals()
{
    return {RelativeRotation(0, 1, rotZ(1)), RelativeRotation(1, 2, rotZ(2)), RelativeRotation(2, 3, rotZ(3)),
            RelativeRotation(3, 0, rotZ(4))};
}

} // namespace

TEST(AcdCandidates, MedianResidual)
{
    AcdFixture f(ringWithResiduals());
    const Rotations identities(4, Matrix3d::Identity());
    EXPECT_NEAR(MedianResidualDeg(*f.ctx, identities), 3.0, 1e-12);
    Rotations broken = identities;
    for (Matrix3d &R : broken)
        R(0, 0) = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(MedianResidualDeg(*f.ctx, broken), 180.0);
}

TEST(AcdCandidates, SelectionRules)
{
    AcdFixture f(ringWithResiduals(), {}, {}, {}, true);
    const Rotations A(4, Matrix3d::Identity());
    const Rotations B = A;
    Rotations broken = A;
    broken[2](1, 1) = std::numeric_limits<double>::infinity();

    testing::internal::CaptureStdout();
    EXPECT_TRUE(SelectCandidate(*f.ctx, A, B, "first", "second", "tie"));
    EXPECT_FALSE(SelectCandidate(*f.ctx, broken, B, "broken", "fine", "nan"));
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("[ACD] Selection (tie): first F="), std::string::npos);
    EXPECT_NE(log.find(" deg  -> first (median override)\n"), std::string::npos);
    EXPECT_NE(log.find(" deg  -> fine (median override)\n"), std::string::npos);

    // By objective: a NaN objective never wins, ties go to A.
    f.options.select_by_median_residual = false;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(SelectCandidate(*f.ctx, A, B, "first", "second", "objective tie"));
    f.graph.wAniso[0] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(SelectCandidate(*f.ctx, A, B, "first", "second", "nan objective"));
    EXPECT_NE(testing::internal::GetCapturedStdout().find(" deg  -> second (objective)\n"), std::string::npos);
}

TEST(AcdFinalReport, HistogramsAndWorstLists)
{
    // 25 edges on 7 poses: both orders of every pair of 0..4 and (5,1..3) with residuals
    // 0.2·k degrees for edge k, (5,0) at 5°, and a pose 9 whose only edge fits exactly.
    RelativeRotations relatives;
    std::map<mvg::IndexT, Matrix3d> rotations;
    for (mvg::IndexT id = 0; id < 6; ++id)
        rotations[id] = Matrix3d::Identity();
    rotations[9] = Matrix3d::Identity();
    int k = 0;
    for (mvg::IndexT i = 0; i < 5; ++i)
        for (mvg::IndexT j = 0; j < 5; ++j)
            if (i != j)
                relatives.emplace_back(i, j, rotZ(0.2 * ++k));
    for (mvg::IndexT j = 1; j < 4; ++j)
        relatives.emplace_back(5, j, rotZ(0.2 * ++k));
    relatives.emplace_back(5, 0, rotZ(5.0)); // exactly 5°: outside the {0,5} histogram
    relatives.emplace_back(9, 1, Matrix3d::Identity());
    relatives.emplace_back(7, 1, rotZ(50)); // pose 7 has no rotation: not reported

    testing::internal::CaptureStdout();
    ReportFinalResiduals(relatives, rotations);
    const std::string log = testing::internal::GetCapturedStdout();
    // The {0,5} histogram: 20 bins holding every residual but the one of exactly 5°.
    const std::string head = "residual errors {0,5}:\n";
    ASSERT_NE(log.find(head), std::string::npos) << log;
    std::istringstream block(log.substr(log.find(head) + head.size()));
    std::size_t total = 0;
    std::string line;
    for (int bin = 0; bin < 20 && std::getline(block, line); ++bin)
        total += std::stoul(line.substr(line.rfind('\t') + 1));
    std::getline(block, line);
    EXPECT_EQ(line, "5");
    EXPECT_EQ(total, 24u);
    const std::vector<std::string> edges = linesStartingWith(log, "     [");
    // 20 worst edges, then the worst poses (7 poses reported: 0..5 and 9).
    ASSERT_EQ(edges.size(), 27u) << log;
    EXPECT_EQ(edges[0].rfind("     [1] (", 0), 0u);
    EXPECT_NE(edges[0].find(" error=5 deg"), std::string::npos) << edges[0];
    EXPECT_EQ(edges[19].rfind("     [20] (", 0), 0u);
    EXPECT_NE(edges[26].find("pose=9 incident_edges=1 mean_error=0 max_error=0 worst_neighbor=0 deg"),
              std::string::npos)
        << edges[26];
    EXPECT_NE(log.find("\nStatistics about global rotation evaluation:\n"), std::string::npos);
}

TEST(AcdFinalReport, CleanupLines)
{
    struct Case
    {
        RelativeRotations relatives;
        bool ok;
        std::string out;
        std::string err;
    };
    const RelativeRotations triangle{RelativeRotation(1, 2), RelativeRotation(2, 3), RelativeRotation(1, 3)};
    RelativeRotations withTail = triangle;
    withTail.emplace_back(3, 4);
    const Case cases[] = {
        {triangle, true, "[ACD] Cameras after bi-edge cleanup: 3\n[ACD] Edges after bi-edge cleanup:   3\n", ""},
        {withTail, true,
         "[ACD] Cameras after bi-edge cleanup: 3\n[ACD] Edges after bi-edge cleanup:   3\n"
         "[ACD] Cleanup dropped 1 poses and 1 edges (kept the largest component).\n",
         ""},
        {{RelativeRotation(1, 2)}, false, "[ACD] Cameras after bi-edge cleanup: 1\n[ACD] Edges after bi-edge cleanup:   0\n"
                                          "[ACD] Cleanup dropped 1 poses and 1 edges (kept the largest component).\n",
         "[ACD] Graph degenerate after cleanup (1 poses, 0 edges); failing honestly.\n"},
    };
    for (const Case &c : cases) {
        RelativeRotations relatives = c.relatives;
        std::map<mvg::IndexT, Matrix3d> rotations;
        for (const RelativeRotation &r : relatives)
            rotations[r.i] = rotations[r.j] = Matrix3d::Identity();
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_EQ(FinalCleanup(relatives, rotations, true), c.ok);
        const std::string err = testing::internal::GetCapturedStderr();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.substr(out.find("[ACD]")), c.out);
        EXPECT_EQ(err, c.err);
        if (!c.ok) {
            EXPECT_TRUE(relatives.empty());
            EXPECT_TRUE(rotations.empty());
        }
    }
}
