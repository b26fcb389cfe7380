#include "model/algorithms/earclip/EarClipper.h"
#include "model/algorithms/earclip/Triangulation.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>

#include <QLineF>

#include <gtest/gtest.h>

using namespace algorithms::earclip;

namespace {

using Triangles = std::vector<std::array<std::size_t, 3>>;

std::vector<SectionPoint> allPoints(const SectionList &sections)
{
    std::vector<SectionPoint> points;
    for (const auto &s : sections)
        points.insert(points.end(), s.begin(), s.end());
    return points;
}

double triangleArea(const std::vector<SectionPoint> &p, const std::array<std::size_t, 3> &t)
{
    const auto &a = p[t[0]], &b = p[t[1]], &c = p[t[2]];
    return ((double(b[0]) - a[0]) * (double(c[1]) - a[1]) - (double(b[1]) - a[1]) * (double(c[0]) - a[0])) / 2;
}

const SectionList kSquare10{{{0, 0}, {10, 0}, {10, 10}, {0, 10}}};

SectionList withSections(SectionList base, const SectionList &more)
{
    base.insert(base.end(), more.begin(), more.end());
    return base;
}

} // namespace

struct KnownTriangulation
{
    const char *name;
    SectionList sections;
    TriangulationStatus status;
    Triangles triangles; // checked when not empty
};

TEST(EarclipTriangulate, KnownAnswers)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<KnownTriangulation> cases = {
        {"square", {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}}, TriangulationStatus::Ok, {{2, 3, 0}, {0, 1, 2}}},
        {"square clockwise", {{{0, 0}, {0, 1}, {1, 1}, {1, 0}}}, TriangulationStatus::Ok, {{1, 0, 3}, {3, 2, 1}}},
        {"square closed", {{{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}}, TriangulationStatus::Ok, {{3, 0, 1}, {1, 2, 3}}},
        {"square clockwise closed",
         {{{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}}},
         TriangulationStatus::Ok,
         {{1, 4, 3}, {3, 2, 1}}},
        {"repeated middle point",
         {{{0, 0}, {1, 0}, {1, 0}, {1, 1}, {0, 1}}},
         TriangulationStatus::Ok,
         {{3, 4, 0}, {2, 3, 0}}},
        {"overlapping bottom",
         {{{5, 2}, {6, 0}, {1, 0}, {2, 0}, {0, 0}, {0, 3}, {5, 6}}},
         TriangulationStatus::Ok,
         {{0, 6, 5}, {1, 0, 5}}},
        {"no ear at all", {{{0, 1}, {0, 4}, {5, 6}, {2, 3}, {4, 5}}}, TriangulationStatus::Degenerate, {}},
        {"collinear", {{{0, 0}, {1, 1}, {2, 2}}}, TriangulationStatus::Degenerate, {}},
        {"no section", {}, TriangulationStatus::NotEnoughPoints, {}},
        {"two points", {{{0, 0}, {1, 0}}}, TriangulationStatus::NotEnoughPoints, {}},
        {"empty hole", withSections(kSquare10, {{}}), TriangulationStatus::Degenerate, {}},
        {"NaN first point", {{{nan, 0}, {1, 0}, {1, 1}}}, TriangulationStatus::Degenerate, {}},
        {"NaN hole", withSections(kSquare10, {{{nan, 5}, {6, 5}, {6, 6}}}), TriangulationStatus::Degenerate, {}},
        {"bow-tie", {{{0, 0}, {1, 1}, {1, 0}, {0, 1}}}, TriangulationStatus::EdgesIntersect, {}},
        {"vertex on an edge", {{{0, 0}, {4, 0}, {4, 4}, {2, 0}}}, TriangulationStatus::EdgesIntersect, {}},
        {"hole outside",
         withSections(kSquare10, {{{14, 14}, {16, 14}, {16, 16}, {14, 16}}}),
         TriangulationStatus::HoleOutside,
         {}},
        {"hole inside an earlier hole",
         withSections(kSquare10, {{{2, 2}, {8, 2}, {8, 8}, {2, 8}}, {{4, 4}, {6, 4}, {6, 6}, {4, 6}}}),
         TriangulationStatus::HolesOverlap,
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const TriangulationResult result = triangulate(c.sections);
        EXPECT_EQ(result.status, c.status);
        if (c.status != TriangulationStatus::Ok) {
            EXPECT_TRUE(result.triangles.empty());
        }
        if (!c.triangles.empty()) {
            EXPECT_EQ(result.triangles, c.triangles);
        }
    }
}

TEST(EarclipTriangulate, HolesAndInteriorPoints)
{
    struct Case
    {
        const char *name;
        SectionList sections;
        std::size_t triangles;
        double area;
    };
    const std::vector<Case> cases = {
        {"square hole", withSections(kSquare10, {{{4, 4}, {6, 4}, {6, 6}, {4, 6}}}), 8, 96},
        {"hole at a shared vertex", withSections(kSquare10, {{{0, 0}, {3, 5}, {5, 3}}}), 5, 92},
        {"interior point", withSections(kSquare10, {{{5, 5}}}), 4, 100},
        // Only the later hole's point is tested against the earlier hole.
        {"hole inside a later hole",
         withSections(kSquare10, {{{4, 4}, {6, 4}, {6, 6}, {4, 6}}, {{2, 2}, {8, 2}, {8, 8}, {2, 8}}}),
         0,
         0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const TriangulationResult result = triangulate(c.sections);
        ASSERT_EQ(result.status, TriangulationStatus::Ok);
        if (c.triangles == 0)
            continue;
        EXPECT_EQ(result.triangles.size(), c.triangles);
        const auto points = allPoints(c.sections);
        double area = 0;
        for (const auto &t : result.triangles) {
            EXPECT_GT(triangleArea(points, t), 0) << "every triangle turns counter-clockwise";
            area += triangleArea(points, t);
        }
        EXPECT_DOUBLE_EQ(area, c.area);
    }

    const TriangulationResult interior = triangulate(withSections(kSquare10, {{{5, 5}}}));
    int uses = 0;
    for (const auto &t : interior.triangles)
        uses += int(std::count(t.begin(), t.end(), std::size_t(4)));
    EXPECT_EQ(uses, 4);
}

TEST(EarclipTriangulate, GenericSectionProvider)
{
    const SectionList sections{{{0, 0}, {10, 0}, {10, 10}}, {{5, 1}, {6, 2}}};
    const PointSectionProvider2DGeneric<SectionList> provider(&sections);
    EXPECT_EQ(provider.sectionEnds, (std::vector<std::size_t>{3, 5}));
    EXPECT_EQ(provider.pointCount(), 5u);
    EXPECT_EQ(provider.x(3), 5.f);
    EXPECT_EQ(provider.y(4), 2.f);
    try {
        provider.x(5);
        FAIL() << "an index past the end must throw";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "Bad index for point provider.");
    }

    const SectionList square{{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{4, 4}, {6, 4}, {6, 6}, {4, 6}}};
    const PointSectionProvider2DGeneric<SectionList> squareProvider(&square);
    const TriangulationResult viaProvider = triangulate(squareProvider);
    const TriangulationResult direct = triangulate(square);
    EXPECT_EQ(viaProvider.status, direct.status);
    EXPECT_EQ(viaProvider.triangles, direct.triangles);
}

// The crossing check tests only edges near each other; it must find what the test of every
// pair finds.
TEST(EarclipTriangulate, CrossingCheckFindsWhatEveryPairFinds)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> coordinate(0.f, 10.f);
    for (int trial = 0; trial < 300; ++trial) {
        SCOPED_TRACE(trial);
        SectionList sections(1 + trial % 3);
        for (auto &section : sections) {
            const int n = 3 + int(rng() % 12);
            for (int i = 0; i < n; ++i)
                section.push_back({float(int(coordinate(rng))), coordinate(rng)});
        }
        std::vector<std::pair<QPointF, QPointF>> edges;
        for (const auto &section : sections) {
            for (std::size_t i = 0; i < section.size(); ++i) {
                const auto &a = section[i], &b = section[(i + 1) % section.size()];
                edges.push_back({QPointF(a[0], a[1]), QPointF(b[0], b[1])});
            }
        }
        bool crosses = false;
        auto same = [](const QPointF &p, const QPointF &q) { return p.x() == q.x() && p.y() == q.y(); };
        for (std::size_t i = 0; i < edges.size() && !crosses; ++i) {
            for (std::size_t j = i + 1; j < edges.size() && !crosses; ++j) {
                const auto &e = edges[i], &f = edges[j];
                if (same(e.first, f.first) || same(e.first, f.second) || same(e.second, f.first) || same(e.second, f.second))
                    continue;
                crosses = QLineF(e.first, e.second).intersects(QLineF(f.first, f.second), nullptr)
                    == QLineF::BoundedIntersection;
            }
        }
        EXPECT_EQ(checkSections(sections) == TriangulationStatus::EdgesIntersect, crosses);
    }
}
