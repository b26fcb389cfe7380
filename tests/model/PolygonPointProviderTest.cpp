#include "model/PolygonPointProvider.h"

#include <algorithm>
#include <set>
#include <stdexcept>
#include <vector>

#include <QPolygonF>

#include <gtest/gtest.h>

namespace {

using Points = std::vector<std::array<double, 2>>;
using Edges = std::set<std::pair<std::size_t, std::size_t>>;

struct ProviderCase
{
    const char *name;
    QPolygonF polygon;
    Points points;
    // Undirected: each pair as (min, max).
    Edges edges;
};

class PolygonPointProviderTable : public ::testing::TestWithParam<ProviderCase>
{
};

TEST_P(PolygonPointProviderTable, GivesDistinctPointsAndSplitSides)
{
    const ProviderCase &c = GetParam();
    const PolygonPointProvider provider(c.polygon);
    Points points;
    for (std::size_t i = 0; i < provider.pointCount(); ++i)
        points.push_back({provider.point(i)[0], provider.point(i)[1]});
    Edges edges;
    for (std::size_t i = 0; i < provider.edgeCount(); ++i) {
        const auto [s, e] = provider.edge(i);
        EXPECT_NE(s, e) << c.name;
        edges.insert(std::minmax(s, e));
    }
    EXPECT_EQ(provider.edgeCount(), edges.size()) << c.name << ": a side is listed twice";
    EXPECT_EQ(points, c.points) << c.name;
    EXPECT_EQ(edges, c.edges) << c.name;
    EXPECT_THROW(provider.point(provider.pointCount()), std::out_of_range);
    EXPECT_THROW(provider.edge(provider.edgeCount()), std::out_of_range);
}

const QPolygonF kOpenSquare{QVector<QPointF>{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
const QPolygonF kClosedSquare{QVector<QPointF>{{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}};
// Points come in the order the sides add them: the end of each side before its start.
const Points kSquarePoints{{1, 0}, {0, 0}, {1, 1}, {0, 1}};

INSTANTIATE_TEST_SUITE_P(
    Table, PolygonPointProviderTable,
    ::testing::Values(
        ProviderCase{"closed square", kClosedSquare, kSquarePoints, {{0, 1}, {0, 2}, {2, 3}, {1, 3}}},
        ProviderCase{"open square", kOpenSquare, kSquarePoints, {{0, 1}, {0, 2}, {2, 3}, {1, 3}}},
        ProviderCase{"repeated point",
                     QPolygonF(QVector<QPointF>{{0, 0}, {1, 0}, {1, 0}, {1, 1}, {0, 1}}),
                     kSquarePoints,
                     {{0, 1}, {0, 2}, {2, 3}, {1, 3}}},
        // (0,0)-(2,2) crosses (2,0)-(0,2) at (1,1): both sides split there.
        ProviderCase{"bow-tie",
                     QPolygonF(QVector<QPointF>{{0, 0}, {2, 2}, {2, 0}, {0, 2}}),
                     Points{{2, 2}, {0, 0}, {2, 0}, {0, 2}, {1, 1}},
                     {{0, 4}, {1, 4}, {0, 2}, {2, 4}, {3, 4}, {1, 3}}},
        // The corner (1, 0) lies on the side (0, 0)-(2, 0), which is split there.
        ProviderCase{"corner on a side",
                     QPolygonF(QVector<QPointF>{{0, 0}, {2, 0}, {2, 1}, {1, 0}, {0, 1}}),
                     Points{{2, 0}, {0, 0}, {2, 1}, {1, 0}, {0, 1}},
                     {{0, 2}, {2, 3}, {3, 4}, {1, 4}, {1, 3}, {0, 3}}},
        // Corners closer than single precision are one point.
        ProviderCase{"corners within float precision",
                     QPolygonF(QVector<QPointF>{
                         {1000, 1000}, {2000, 1000}, {2000 + 1e-9, 1000 + 1e-9}, {2000, 2000}, {1000, 2000}}),
                     Points{{2000, 1000}, {1000, 1000}, {2000, 2000}, {1000, 2000}},
                     {{0, 1}, {0, 2}, {2, 3}, {1, 3}}},
        ProviderCase{"empty", QPolygonF(), Points{}, {}}),
    [](const auto &info) {
        std::string name = info.param.name;
        std::replace_if(name.begin(), name.end(), [](char ch) { return !std::isalnum(ch); }, '_');
        return name;
    });

} // namespace
