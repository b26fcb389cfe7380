#include "model/algorithms/earclip/PointProviderMappedFrom3D.h"
#include "model/algorithms/earclip/RingBuilder.h"

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

using namespace algorithms::earclip;

namespace {

struct Points3D : PointSectionProvider3DInterface<double>
{
    std::vector<std::array<double, 3>> p;
    double x(std::size_t i) const override { return p.at(i)[0]; }
    double y(std::size_t i) const override { return p.at(i)[1]; }
    double z(std::size_t i) const override { return p.at(i)[2]; }
};

struct Edges3D : PointEdgeProvider3DInterface<float>
{
    std::vector<std::array<float, 3>> p;
    std::size_t pointCount() const override { return p.size(); }
    float x(std::size_t i) const override { return p.at(i)[0]; }
    float y(std::size_t i) const override { return p.at(i)[1]; }
    float z(std::size_t i) const override { return p.at(i)[2]; }
};

std::vector<Edge> square(std::size_t first)
{
    return {{first, first + 1}, {first + 1, first + 2}, {first + 2, first + 3}, {first + 3, first}};
}

std::vector<Ring> rings(std::vector<SectionPoint> points, const std::vector<Edge> &edges,
                        std::vector<std::size_t> *indexTableOut = nullptr)
{
    std::vector<std::size_t> indexTable(points.size());
    for (std::size_t i = 0; i < indexTable.size(); ++i)
        indexTable[i] = i;
    std::vector<Ring> result = buildRings(points, edges, indexTable);
    if (indexTableOut)
        *indexTableOut = indexTable;
    return result;
}

const std::vector<SectionPoint> kUnitSquare{{0, 1}, {1, 1}, {1, 0}, {0, 0}};

} // namespace

TEST(EarclipRings, TracedRings)
{
    // Clockwise from the top-left corner.
    EXPECT_EQ(rings(kUnitSquare, square(0)), (std::vector<Ring>{{0, 1, 2, 3}}));
    // Edges in any order and direction.
    EXPECT_EQ(rings(kUnitSquare, {{2, 1}, {0, 3}, {3, 2}, {1, 0}}), (std::vector<Ring>{{0, 1, 2, 3}}));

    // Points given twice with edges only over the copies merge into the first ones.
    std::vector<SectionPoint> doubled = kUnitSquare;
    doubled.insert(doubled.end(), kUnitSquare.begin(), kUnitSquare.end());
    std::vector<std::size_t> table;
    EXPECT_EQ(rings(doubled, square(4), &table), (std::vector<Ring>{{0, 1, 2, 3}}));
    EXPECT_EQ(table, (std::vector<std::size_t>{0, 1, 2, 3}));

    // A point on no edge comes right after the outer ring; edges past the end are ignored.
    std::vector<SectionPoint> withPoint = kUnitSquare;
    withPoint.push_back({0.5f, 0.5f});
    std::vector<Edge> edges = square(0);
    edges.push_back({4, 9});
    EXPECT_EQ(rings(withPoint, edges), (std::vector<Ring>{{0, 1, 2, 3}, {4}}));

    // A dangling edge hanging out of a corner is walked out and back, then dropped.
    std::vector<SectionPoint> dangling = kUnitSquare;
    dangling.push_back({2, 2});
    edges = square(0);
    edges.push_back({1, 4});
    const auto spiked = rings(dangling, edges);
    ASSERT_EQ(spiked.size(), 1u);
    EXPECT_EQ(spiked[0], (Ring{0, 1, 2, 3}));
}

TEST(EarclipRings, HolesAndSplits)
{
    // Outer square, an inner square and a disjoint third square: both come out as holes.
    std::vector<SectionPoint> points{{0, 10}, {10, 10}, {10, 0}, {0, 0}, {4, 6}, {6, 6}, {6, 4}, {4, 4},
                                     {20, 6}, {22, 6}, {22, 4}, {20, 4}};
    std::vector<Edge> edges = square(0);
    for (std::size_t first : {4, 8}) {
        const auto more = square(first);
        edges.insert(edges.end(), more.begin(), more.end());
    }
    const auto traced = rings(points, edges);
    ASSERT_EQ(traced.size(), 3u);
    EXPECT_EQ(traced[0], (Ring{0, 1, 2, 3}));
    EXPECT_EQ(traced[1], (Ring{4, 5, 6, 7}));
    EXPECT_EQ(traced[2], (Ring{8, 9, 10, 11}));

    Edges3D provider;
    for (const auto &p : points)
        provider.p.push_back({p[0], p[1], 0});
    provider.edges = edges;
    EXPECT_EQ(triangulate(provider).status, TriangulationStatus::HoleOutside);

    // An edge passing 1e-6 from a third point is split there.
    const std::vector<SectionPoint> triangle{{0, 0}, {2, 0}, {1, 2}, {1, 1e-6f}};
    const auto split = rings(triangle, {{0, 1}, {1, 2}, {2, 0}});
    ASSERT_FALSE(split.empty());
    EXPECT_EQ(split[0].size(), 4u);
}

TEST(EarclipMapped, PlaneFrameAndTriangles)
{
    Points3D three;
    three.p = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    three.sectionEnds = {3};
    const PointProviderMappedFrom3D<double> mapped(three);
    ASSERT_EQ(mapped.sections().size(), 1u);
    EXPECT_EQ(mapped.sections()[0], (std::vector<SectionPoint>{{0, 0}, {0, 1}, {-1, 0}}));
    const TriangulationResult result = triangulate(three);
    ASSERT_EQ(result.status, TriangulationStatus::Ok);
    EXPECT_EQ(result.triangles, (std::vector<std::array<std::size_t, 3>>{{1, 2, 0}}));

    Points3D collinear;
    collinear.p = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}};
    collinear.sectionEnds = {3};
    EXPECT_EQ(triangulate(collinear).status, TriangulationStatus::Degenerate);

    Points3D raised;
    raised.p = {{0, 0, 5}, {1, 0, 5}, {1, 1, 5}, {0, 1, 5}};
    raised.sectionEnds = {4};
    const PointProviderMappedFrom3D<double> raisedMap(raised);
    const auto &s = raisedMap.sections()[0];
    EXPECT_FLOAT_EQ(std::hypot(s[1][0] - s[0][0], s[1][1] - s[0][1]), 1.f);
    const TriangulationResult raisedResult = triangulate(raised);
    EXPECT_EQ(raisedResult.status, TriangulationStatus::Ok);
    EXPECT_EQ(raisedResult.triangles.size(), 2u);

    Points3D emptyMiddle;
    emptyMiddle.p = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.2, 0.2, 0}, {0.4, 0.2, 0}, {0.4, 0.4, 0},
                     {0.2, 0.4, 0}};
    emptyMiddle.sectionEnds = {4, 4, 8};
    EXPECT_EQ(triangulate(emptyMiddle).status, TriangulationStatus::Degenerate);
}

TEST(EarclipMapped, EdgeProviderMapsIndicesBack)
{
    // A ring given in a scrambled point order with an interior point on no edge.
    Edges3D provider;
    provider.p = {{5, 5, 1}, {10, 0, 1}, {0, 0, 1}, {10, 10, 1}, {0, 10, 1}};
    provider.edges = {{2, 1}, {1, 3}, {3, 4}, {4, 2}};
    const TriangulationResult result = triangulate(provider);
    ASSERT_EQ(result.status, TriangulationStatus::Ok);
    EXPECT_EQ(result.triangles.size(), 4u);
    int uses = 0;
    for (const auto &t : result.triangles)
        uses += int(std::count(t.begin(), t.end(), std::size_t(0)));
    EXPECT_EQ(uses, 4);

    Edges3D tooFew;
    tooFew.p = {{0, 0, 0}, {1, 0, 0}};
    tooFew.edges = {{0, 1}};
    EXPECT_EQ(triangulate(tooFew).status, TriangulationStatus::Degenerate);
}
