#include "model/algorithms/delaunay/Triangulator.h"

#include "tests/common/TestHelpers.h"

#include <algorithm>
#include <array>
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

} // namespace
