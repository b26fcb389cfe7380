#include "model/algorithms/delaunay/Triangulator.h"

#include "tests/common/TestHelpers.h"
#include "tests/model/algorithms/DelaunayReference.h"

#include <algorithm>
#include <array>
#include <functional>
#include <random>
#include <set>
#include <vector>

#include <QTemporaryFile>

#include <gtest/gtest.h>

using namespace algorithms::delaunay;

namespace {

using Triple = std::array<std::size_t, 3>;
using Segments = std::vector<std::pair<std::size_t, std::size_t>>;

template <typename T>
class VectorProvider : public PointProvider2dInterface<T>
{
public:
    VectorProvider(std::vector<std::array<T, 2>> points, Segments segments, bool *deleted = nullptr)
        : mPoints(std::move(points)), mSegments(std::move(segments)), mDeleted(deleted)
    {
    }
    ~VectorProvider() override
    {
        if (mDeleted)
            *mDeleted = true;
    }
    std::size_t pointCount() const override { return mPoints.size(); }
    const T *point(std::size_t i) const override { return mPoints.at(i).data(); }
    std::size_t edgeCount() const override { return mSegments.size(); }
    std::pair<std::size_t, std::size_t> edge(std::size_t i) const override { return mSegments.at(i); }

private:
    std::vector<std::array<T, 2>> mPoints;
    Segments mSegments;
    bool *mDeleted;
};

template <typename T>
std::set<Triple> triangulate(const std::vector<std::array<double, 2>> &points, const Segments &segments = {})
{
    std::vector<std::array<T, 2>> converted;
    for (const auto &p : points)
        converted.push_back({T(p[0]), T(p[1])});
    Triangulator<T> triangulator;
    triangulator.setPointProvider(new VectorProvider<T>(converted, segments));
    std::set<Triple> result;
    for (const Triangle &t : triangulator.triangulate())
        result.insert({t.a, t.b, t.c});
    return result;
}

bool hasEdge(const std::set<Triple> &triangles, std::size_t p, std::size_t q)
{
    for (const Triple &t : triangles) {
        for (int k = 0; k < 3; ++k) {
            if (std::minmax(t[k], t[(k + 1) % 3]) == std::minmax(p, q))
                return true;
        }
    }
    return false;
}

const std::vector<std::array<double, 2>> kEight{{0, 0}, {4, 0}, {4, 4}, {0, 4}, {1, 2}, {2, 1.2}, {3, 2}, {2, 2.8}};

struct KnownCase
{
    const char *name;
    std::vector<std::array<double, 2>> points;
    Segments segments;
    std::set<Triple> expected;
};

class DelaunayKnown : public ::testing::TestWithParam<KnownCase>
{
};

TEST_P(DelaunayKnown, GivesTheKnownTrianglesInBothPrecisions)
{
    const KnownCase &c = GetParam();
    EXPECT_EQ(triangulate<double>(c.points, c.segments), c.expected) << c.name;
    EXPECT_EQ(triangulate<float>(c.points, c.segments), c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, DelaunayKnown,
    ::testing::Values(
        KnownCase{"three points", {{0, 0}, {1, 0}, {0, 1}}, {}, {{0, 1, 2}}},
        KnownCase{"three points, other order", {{1, 0}, {0, 0}, {0, 1}}, {}, {{1, 0, 2}}},
        KnownCase{"unit square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {}, {{0, 1, 3}, {1, 2, 3}}},
        KnownCase{"pentagon with its sides",
                  {{0, 0}, {4, 0}, {4, 3}, {2, 1}, {0, 3}},
                  {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 0}},
                  {{0, 1, 3}, {0, 3, 4}, {1, 2, 3}, {3, 2, 4}}},
        KnownCase{"point on a segment", {{0, 0}, {2, 0}, {2, 2}, {0, 2}, {1, 1}}, {{0, 2}}, {{0, 2, 3}, {2, 0, 1}}},
        KnownCase{"no points", {}, {}, {}}, KnownCase{"two points", {{0, 0}, {1, 1}}, {}, {}},
        KnownCase{"one x", {{1, 0}, {1, 1}, {1, 5}, {1, 2}}, {}, {}},
        KnownCase{"one y", {{0, 3}, {1, 3}, {5, 3}}, {}, {}}),
    [](const auto &info) {
        std::string name = info.param.name;
        std::replace_if(name.begin(), name.end(), [](char ch) { return !std::isalnum(ch); }, '_');
        return name;
    });

// The far super-triangle keeps the flat hull triangles along y = 0 and y = 1.
// The two trapezoids between them are cocircular, so either diagonal is Delaunay.
TEST(Delaunay, KeepsFlatHullTriangles)
{
    const std::vector<std::array<double, 2>> points{{0, 0}, {2, 0}, {2, 1}, {0, 1}, {1, 0.9}, {1, 0.1}};
    for (const std::set<Triple> &result : {triangulate<double>(points), triangulate<float>(points)}) {
        EXPECT_EQ(result.size(), 6u);
        EXPECT_TRUE(result.count({0, 1, 5}));
        EXPECT_TRUE(result.count({2, 3, 4}));
        double area = 0.0;
        for (const Triple &t : result) {
            const auto &a = points[t[0]], &b = points[t[1]], &c = points[t[2]];
            const double twice = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
            EXPECT_GT(twice, 0.0);
            area += twice / 2;
        }
        EXPECT_NEAR(area, 2.0, 1e-6);
    }
}

TEST(Delaunay, SegmentReplacesTheCrossedDiagonal)
{
    const std::set<Triple> plain = triangulate<double>(kEight);
    ASSERT_TRUE(plain.count({4, 5, 7}) && plain.count({5, 6, 7}));
    std::set<Triple> expected = plain;
    expected.erase({4, 5, 7});
    expected.erase({5, 6, 7});
    expected.insert({4, 6, 7});
    expected.insert({6, 4, 5});
    EXPECT_EQ(triangulate<double>(kEight, {{4, 6}}), expected);
    EXPECT_EQ(triangulate<float>(kEight, {{4, 6}}), expected);
}

TEST(Delaunay, LaterCrossingSegmentWins)
{
    const std::set<Triple> first46 = triangulate<double>(kEight, {{4, 6}, {5, 7}});
    EXPECT_TRUE(hasEdge(first46, 5, 7));
    EXPECT_FALSE(hasEdge(first46, 4, 6));
    const std::set<Triple> first57 = triangulate<double>(kEight, {{5, 7}, {4, 6}});
    EXPECT_TRUE(hasEdge(first57, 4, 6));
    EXPECT_FALSE(hasEdge(first57, 5, 7));
}

TEST(Delaunay, OwnsItsProviderAndRestartsOnEachRun)
{
    bool firstDeleted = false;
    bool secondDeleted = false;
    {
        Triangulator<double> triangulator;
        triangulator.setPointProvider(
            new VectorProvider<double>({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {}, &firstDeleted));
        EXPECT_EQ(triangulator.triangulate().size(), 2u);
        EXPECT_EQ(triangulator.triangulate().size(), 2u);
        triangulator.setPointProvider(new VectorProvider<double>({{0, 0}, {1, 0}, {0, 1}}, {}, &secondDeleted));
        EXPECT_TRUE(firstDeleted);
        EXPECT_EQ(triangulator.triangulate().size(), 1u);
    }
    EXPECT_TRUE(secondDeleted);
}

// 500 seeded random points: the same triangles as scipy's Delaunay, every one
// counter-clockwise, and together exactly the convex hull (shapely).
TEST(Delaunay, MatchesScipyOnRandomPoints)
{
    const QString python = korvenda::test::pythonWithModules({"scipy", "shapely", "numpy"});
    if (python.isEmpty())
        GTEST_SKIP() << "python3-scipy, python3-shapely or python3-numpy is not installed";
    std::mt19937 random(55);
    std::uniform_real_distribution<double> coordinate(-50.0, 150.0);
    std::vector<std::array<double, 2>> points(500);
    QByteArray input;
    for (auto &p : points) {
        p = {coordinate(random), coordinate(random)};
        input += QByteArray::number(p[0], 'g', 17) + ' ' + QByteArray::number(p[1], 'g', 17) + '\n';
    }
    korvenda::test::TempDir dir;
    const QString file = dir.path() + "/points.txt";
    korvenda::test::writeFile(file, input);
    const QString script = "import sys, numpy\n"
                           "from scipy.spatial import Delaunay\n"
                           "from shapely.geometry import MultiPoint\n"
                           "p = numpy.loadtxt(sys.argv[1])\n"
                           "print(MultiPoint([tuple(q) for q in p]).convex_hull.area)\n"
                           "for s in Delaunay(p).simplices: print(*sorted(s))\n";
    QByteArray out, err;
    ASSERT_EQ(korvenda::test::runTool(python, {"-c", script, file}, &out, &err), 0) << err.toStdString();
    QList<QByteArray> lines = out.trimmed().split('\n');
    const double hullArea = lines.takeFirst().toDouble();
    std::set<Triple> peer;
    for (const QByteArray &line : lines) {
        const QList<QByteArray> v = line.split(' ');
        peer.insert({v[0].toULongLong(), v[1].toULongLong(), v[2].toULongLong()});
    }

    const std::set<Triple> ours = triangulate<double>(points);
    std::set<Triple> sorted;
    double area = 0.0;
    for (Triple t : ours) {
        const auto &a = points[t[0]], &b = points[t[1]], &c = points[t[2]];
        const double twice = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
        EXPECT_GT(twice, 0.0);
        area += twice / 2;
        std::sort(t.begin(), t.end());
        sorted.insert(t);
    }
    EXPECT_EQ(sorted, peer);
    EXPECT_NEAR(area, hullArea, 1e-9 * hullArea);
}

// Inputs for the agreement with the scanning triangulator: each builds points
// and segments from a seeded generator.
struct AgreementCase
{
    const char *name;
    std::function<void(std::mt19937 &, std::vector<std::array<double, 2>> &, Segments &)> build;
};

void PrintTo(const AgreementCase &c, std::ostream *os)
{
    *os << c.name;
}

void scatter(std::mt19937 &random, std::vector<std::array<double, 2>> &points, std::size_t count, double x0, double y0,
             double side)
{
    std::uniform_real_distribution<double> coordinate(0.0, side);
    for (std::size_t i = 0; i < count; ++i)
        points.push_back({x0 + coordinate(random), y0 + coordinate(random)});
}

void lattice(std::vector<std::array<double, 2>> &points, int columns, int rows, double step)
{
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < columns; ++x)
            points.push_back({x * step, y * step});
    }
}

// Chains of short segments through existing points (breaklines), plus some
// long ones that cross each other and the chains.
void constrain(std::mt19937 &random, const std::vector<std::array<double, 2>> &points, Segments &segments,
               std::size_t count)
{
    std::uniform_int_distribution<std::size_t> pick(0, points.size() - 1);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t p = pick(random);
        std::size_t best = p;
        double nearest = std::numeric_limits<double>::max();
        for (std::size_t q = 0; q < points.size(); ++q) {
            const double dx = points[q][0] - points[p][0], dy = points[q][1] - points[p][1];
            const double d = dx * dx + dy * dy;
            if (q != p && d > 0 && d < nearest && q % 3 == i % 3) {
                nearest = d;
                best = q;
            }
        }
        segments.push_back({p, best});
        if (i % 4 == 0)
            segments.push_back({pick(random), pick(random)});
    }
}

const std::vector<AgreementCase> kAgreementCases{
    {"random", [](auto &r, auto &p, auto &) { scatter(r, p, 1500, -50, 20, 300); }},
    {"random with segments",
     [](auto &r, auto &p, auto &s) {
         scatter(r, p, 1200, 0, 0, 100);
         constrain(r, p, s, 120);
     }},
    {"far from the origin",
     [](auto &r, auto &p, auto &s) {
         scatter(r, p, 800, 512345.0, 6712345.0, 400);
         constrain(r, p, s, 60);
     }},
    {"lattice (cocircular)", [](auto &, auto &p, auto &) { lattice(p, 31, 29, 0.5); }},
    {"lattice with segments",
     [](auto &r, auto &p, auto &s) {
         lattice(p, 25, 25, 1.0);
         constrain(r, p, s, 80);
         s.push_back({0, 25 * 25 - 1});
         s.push_back({24, 25 * 24});
     }},
    {"duplicates",
     [](auto &r, auto &p, auto &s) {
         scatter(r, p, 400, 0, 0, 50);
         lattice(p, 10, 10, 5.0);
         std::uniform_int_distribution<std::size_t> pick(0, p.size() - 1);
         for (int i = 0; i < 200; ++i)
             p.push_back(p[pick(r)]);
         constrain(r, p, s, 40);
     }},
    {"collinear",
     [](auto &r, auto &p, auto &s) {
         for (int i = 0; i < 300; ++i)
             p.push_back({0.25 * i, 0.5 * i + 1});
         for (int i = 0; i < 200; ++i)
             p.push_back({0.4 * i, 3.0});
         p.push_back({10, -20});
         scatter(r, p, 100, 0, 0, 80);
         constrain(r, p, s, 30);
     }},
    {"one point off a line", [](auto &, auto &p, auto &) {
         for (int i = 0; i < 400; ++i)
             p.push_back({double(i), 2.0 * i});
         p.push_back({100, 0});
     }},
    {"sorted rows",
     [](auto &r, auto &p, auto &s) {
         scatter(r, p, 1000, 0, 0, 60);
         std::sort(p.begin(), p.end(), [](const auto &a, const auto &b) { return a[1] < b[1]; });
         constrain(r, p, s, 50);
     }},
};

class DelaunayAgreement : public ::testing::TestWithParam<AgreementCase>
{
};

template <typename T>
void expectSameAsReference(const std::vector<std::array<double, 2>> &points, const Segments &segments)
{
    std::vector<std::array<T, 2>> converted;
    for (const auto &p : points)
        converted.push_back({T(p[0]), T(p[1])});
    reference::ReferenceTriangulation<T> scan;
    const TriangleSet expected = scan.run(new VectorProvider<T>(converted, segments));
    Triangulator<T> triangulator;
    triangulator.setPointProvider(new VectorProvider<T>(converted, segments));
    const TriangleSet &actual = triangulator.triangulate();
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(actual.size(), expected.size());
    // The first difference in the stored order names the triangle.
    const auto mismatch = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
    if (mismatch.first != actual.end() || mismatch.second != expected.end()) {
        const auto show = [](auto it, auto end) {
            return it == end ? std::string("end") : std::to_string(it->a) + " " + std::to_string(it->b) + " "
                                                      + std::to_string(it->c);
        };
        ADD_FAILURE() << "first difference: ours " << show(mismatch.first, actual.end()) << ", scan "
                      << show(mismatch.second, expected.end());
    }
}

TEST_P(DelaunayAgreement, GivesTheScanningTriangulatorsTrianglesInBothPrecisions)
{
    std::mt19937 random(7);
    std::vector<std::array<double, 2>> points;
    Segments segments;
    GetParam().build(random, points, segments);
    expectSameAsReference<double>(points, segments);
    expectSameAsReference<float>(points, segments);
}

INSTANTIATE_TEST_SUITE_P(Table, DelaunayAgreement, ::testing::ValuesIn(kAgreementCases), [](const auto &info) {
    std::string name = info.param.name;
    std::replace_if(name.begin(), name.end(), [](char ch) { return !std::isalnum(ch); }, '_');
    return name;
});

} // namespace
