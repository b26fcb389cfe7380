#include "mesh/Simplify.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

template <typename T>
Simplify<T> simplifierOf(const std::vector<Eigen::Vector3f> &points, const std::vector<std::array<int, 3>> &triangles)
{
    Simplify<T> s;
    for (const Eigen::Vector3f &p : points) {
        SimplifyVertex<T> v;
        v.position = p;
        s.vertices.push_back(v);
    }
    for (const auto &t : triangles) {
        SimplifyTriangle triangle;
        triangle.vertices = t;
        s.triangles.push_back(triangle);
    }
    return s;
}

// An n x n grid in the plane z = 0, spacing 1, two triangles a cell.
Simplify<EmptyData> flatGrid(int n)
{
    std::vector<Eigen::Vector3f> points;
    std::vector<std::array<int, 3>> triangles;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            points.emplace_back(float(i), float(j), 0.0f);
    for (int j = 0; j + 1 < n; ++j) {
        for (int i = 0; i + 1 < n; ++i) {
            const int a = j * n + i;
            triangles.push_back({a, a + 1, a + n + 1});
            triangles.push_back({a, a + n + 1, a + n});
        }
    }
    return simplifierOf<EmptyData>(points, triangles);
}

std::string verboseRun(Simplify<EmptyData> &s, int target, bool preserveBorder)
{
    testing::internal::CaptureStdout();
    s.simplify_mesh(target, preserveBorder, 7.0, true);
    return testing::internal::GetCapturedStdout();
}

int lineCount(const std::string &text)
{
    return int(std::count(text.begin(), text.end(), '\n'));
}

} // namespace

TEST(Simplify, ThresholdScheduleAtAggressivenessSeven)
{
    const std::vector<std::pair<int, double>> table = {{0, 2.187e-6},  {1, 1.6384e-5}, {5, 0.002097152},
                                                       {10, 0.062748517}, {20, 3.405}, {50, 1174.7},
                                                       {99, 114868.6}};
    for (const auto &[iteration, expected] : table)
        EXPECT_NEAR(Simplify<EmptyData>::threshold(iteration, 7.0), expected, expected * 2e-4) << iteration;
}

TEST(Simplify, PlaneQuadricInCoefficientOrderAndPerVertexSums)
{
    const Quadric q(1, 2, 3, 4);
    const std::array<double, 10> expected = {1, 2, 3, 4, 4, 6, 8, 9, 12, 16};
    EXPECT_EQ(q.m, expected);
    // (x + 2y + 3z + 4)^2 at (1, 1, 1) = 100.
    EXPECT_DOUBLE_EQ(Simplify<EmptyData>::quadric_error(q, 1, 1, 1), 100.0);

    // One triangle in the plane z = 2 gives each corner the quadric (z - 2)^2.
    auto s = simplifierOf<EmptyData>({{0, 0, 2}, {1, 0, 2}, {0, 1, 2}}, {{0, 1, 2}});
    s.update_mesh(0);
    const std::array<double, 10> plane = {0, 0, 0, 0, 0, 0, 0, 1, -2, 4};
    for (const auto &v : s.vertices) {
        EXPECT_EQ(v.quadric.m, plane);
        EXPECT_TRUE(v.border);
    }
    EXPECT_TRUE(s.triangles[0].normal.isApprox(Eigen::Vector3f(0, 0, 1)));
    // A zero-area triangle keeps a zero normal and adds nothing.
    auto flat = simplifierOf<EmptyData>({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{0, 1, 2}});
    flat.update_mesh(0);
    EXPECT_EQ(flat.triangles[0].normal, Eigen::Vector3f::Zero());
    EXPECT_EQ(flat.vertices[1].quadric.m, (std::array<double, 10>{}));
}

TEST(Simplify, CollapsePositionSolvedOrChosenAmongEnds)
{
    auto s = simplifierOf<EmptyData>({{0, 0, 0}, {2, 0, 0}}, {});
    Eigen::Vector3f p;
    // Three independent planes meet at (1, 2, 3): solved, zero error.
    s.vertices[0].quadric = Quadric(1, 0, 0, -1) + Quadric(0, 1, 0, -2);
    s.vertices[1].quadric = Quadric(0, 0, 1, -3);
    EXPECT_NEAR(s.edge_collapse_error(0, 1, p), 0.0, 1e-9);
    EXPECT_TRUE(p.isApprox(Eigen::Vector3f(1, 2, 3)));

    // Two border ends choose among the ends and the midpoint, never the solution.
    s.vertices[0].border = s.vertices[1].border = true;
    EXPECT_GT(s.edge_collapse_error(0, 1, p), 0.0);
    EXPECT_EQ(p, Eigen::Vector3f(1, 0, 0));

    struct Case
    {
        const char *name;
        Quadric q;
        Eigen::Vector3f expected;
    };
    Quadric hill; // -(x - 1)^2: both ends tie below the midpoint.
    hill.m = {-1, 0, 0, 1, 0, 0, 0, 0, 0, -1};
    const std::vector<Case> cases = {{"all tie: midpoint", Quadric(), {1, 0, 0}},
                                     {"j best", Quadric(1, 0, 0, -2), {2, 0, 0}},
                                     {"i best", Quadric(1, 0, 0, 0), {0, 0, 0}},
                                     {"ends tie: j", hill, {2, 0, 0}}};
    for (const Case &c : cases) {
        s.vertices[0].quadric = c.q;
        s.vertices[1].quadric = Quadric();
        s.edge_collapse_error(0, 1, p);
        EXPECT_EQ(p, c.expected) << c.name;
    }
}

TEST(Simplify, TargetAtOrAboveCountOnlyCompacts)
{
    // Vertex 1 is unused; the others are renumbered in order.
    auto s = simplifierOf<EmptyData>({{0, 0, 0}, {9, 9, 9}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 2, 3}, {2, 4, 3}});
    const std::string printed = verboseRun(s, 2, false);
    EXPECT_EQ(printed, "");
    ASSERT_EQ(s.vertices.size(), 4u);
    EXPECT_EQ(s.vertices[1].position, Eigen::Vector3f(1, 0, 0));
    EXPECT_EQ(s.vertices[3].position, Eigen::Vector3f(1, 1, 0));
    ASSERT_EQ(s.triangles.size(), 2u);
    EXPECT_EQ(s.triangles[0].vertices, (std::array<int, 3>{0, 1, 2}));
    EXPECT_EQ(s.triangles[1].vertices, (std::array<int, 3>{1, 3, 2}));
    for (const auto &v : s.vertices)
        EXPECT_EQ(v.quadric.m, (std::array<double, 10>{})) << "no quadric is computed";
}

TEST(Simplify, ZeroAndNegativeTargets)
{
    // A single triangle with its border kept never changes: a negative target runs all 100 iterations.
    auto single = simplifierOf<EmptyData>({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    const std::string printed = verboseRun(single, -1, true);
    EXPECT_EQ(lineCount(printed), 20);
    EXPECT_EQ(printed.substr(0, printed.find('\n')), "iteration 0 - triangles 1 threshold 2.187e-06");
    EXPECT_NE(printed.find("iteration 95 - triangles 1"), std::string::npos);
    ASSERT_EQ(single.triangles.size(), 1u);
    EXPECT_EQ(single.vertices.size(), 3u);
    EXPECT_EQ(single.vertices[1].position, Eigen::Vector3f(1, 0, 0));

    // Target 0 without border preservation collapses the border edge and leaves nothing.
    auto gone = simplifierOf<EmptyData>({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    gone.simplify_mesh(0, false, 7.0, false);
    EXPECT_TRUE(gone.triangles.empty());
    EXPECT_TRUE(gone.vertices.empty());

    // A larger flat grid with target 0: ends empty or after the 100 iterations, compacted either way.
    Simplify<EmptyData> grid = flatGrid(8);
    grid.simplify_mesh(0, false, 7.0, false);
    for (const auto &t : grid.triangles)
        for (int v : t.vertices)
            EXPECT_LT(std::size_t(v), grid.vertices.size());
    EXPECT_LT(grid.triangles.size(), 98u);
}

TEST(Simplify, NonCollapsibleVertexNeverMovesAndBorderStays)
{
    Simplify<EmptyData> grid = flatGrid(9);
    const int kept = 4 * 9 + 4; // the centre
    for (auto &v : grid.vertices)
        v.collapsible = true;
    grid.vertices[std::size_t(kept)].collapsible = false;
    grid.simplify_mesh(10, true, 7.0, false);
    EXPECT_LE(grid.triangles.size(), 40u) << "the interior was simplified";
    int found = 0, corners = 0;
    for (const auto &v : grid.vertices) {
        found += v.position == Eigen::Vector3f(4, 4, 0);
        const bool onBorder = v.position.x() == 0 || v.position.x() == 8 || v.position.y() == 0 || v.position.y() == 8;
        corners += onBorder;
    }
    EXPECT_EQ(found, 1);
    EXPECT_EQ(corners, 32) << "every border vertex stays with preserveBorder";
}

TEST(Simplify, ExtraDataCollapseOntoAnEndCopiesIt)
{
    // Two triangles sharing edge 0-1 in a plane; a quadric that pins the new
    // position to vertex 1 (border ends, so no solution is taken).
    auto s = simplifierOf<ExtraData>({{0, 0, 0}, {2, 0, 0}}, {});
    s.vertices[0].data.values = {10, 20, 30, 40};
    s.vertices[1].data.values = {127.9f, 0, 255, -1};
    Eigen::Vector3f p;
    s.vertices[0].border = s.vertices[1].border = true;
    s.vertices[0].quadric = Quadric(1, 0, 0, -2);
    s.edge_collapse_error(0, 1, p);
    ASSERT_EQ(p, Eigen::Vector3f(2, 0, 0));

    // Through a whole run: vertex 1 lies on every plane around the border
    // edge 0-1 and vertex 0 does not, so the edge collapses onto vertex 1,
    // whose values the survivor takes unblended.
    auto run = simplifierOf<ExtraData>({{0, 0, 0}, {1, 0, 0}, {0.5f, 1, 0}, {1.5f, 0.5f, 1}}, {{0, 1, 2}, {1, 3, 2}});
    for (std::size_t i = 0; i < run.vertices.size(); ++i)
        run.vertices[i].data.values = {float(i), 0, 0, 0};
    run.vertices[1].data.values = {127.9f, 0, 255, -1};
    run.simplify_mesh(1, false, 7.0, false);
    ASSERT_EQ(run.triangles.size(), 1u);
    ASSERT_EQ(run.vertices.size(), 3u);
    EXPECT_EQ(run.vertices[0].position, Eigen::Vector3f(1, 0, 0));
    EXPECT_EQ(run.vertices[0].data.values, (std::array<float, 4>{127.9f, 0, 255, -1}));
    EXPECT_EQ(run.triangles[0].vertices, (std::array<int, 3>{0, 2, 1}));
}

TEST(Simplify, TwoRunsAreEqual)
{
    auto first = flatGrid(12), second = flatGrid(12);
    // Some relief, so the costs differ.
    for (auto *s : {&first, &second})
        for (auto &v : s->vertices)
            v.position.z() = std::sin(v.position.x()) * std::cos(0.7f * v.position.y());
    first.simplify_mesh(60, false, 7.0, false);
    second.simplify_mesh(60, false, 7.0, false);
    ASSERT_EQ(first.triangles.size(), second.triangles.size());
    EXPECT_LE(first.triangles.size(), 60u);
    for (std::size_t i = 0; i < first.triangles.size(); ++i)
        EXPECT_EQ(first.triangles[i].vertices, second.triangles[i].vertices);
    ASSERT_EQ(first.vertices.size(), second.vertices.size());
    for (std::size_t i = 0; i < first.vertices.size(); ++i)
        EXPECT_EQ(first.vertices[i].position, second.vertices[i].position);
}
