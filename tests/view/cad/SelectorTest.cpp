#include "view/cad/Selector.h"

#include "tests/common/cad/CadCandidates.h"

#include <gtest/gtest.h>

#include <QKeyEvent>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace cad;
using cadtest::OwnedList;

TEST(CadSelector, RankMatrixOfTheSeventeenKinds)
{
    const auto kinds = cadtest::rankedKinds();
    ASSERT_EQ(kinds.size(), 17u);
    for (size_t i = 0; i < kinds.size(); ++i) {
        for (size_t j = 0; j < kinds.size(); ++j) {
            // The better kind is given the worse depth, so only the kind can decide.
            OwnedList owned;
            QEvent *a = owned.add(kinds[i](0.9f));
            QEvent *b = owned.add(kinds[j](0.1f));
            EXPECT_EQ(smartNearestLess(a, b), i < j) << "rank " << i + 1 << " against rank " << j + 1;
        }
    }
}

TEST(CadSelector, DepthDecidesWithinAKindAndAmongUnranked)
{
    using Maker = cadtest::Maker;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row
    {
        const char *name;
        Maker a;
        float aScore;
        Maker b;
        float bScore;
        bool less;
    };
    const auto line = cadtest::maker<GeomdataLineEvent>();
    const auto triangle = cadtest::maker<TriangleAreaEvent>();
    const auto picker = cadtest::maker<CloudPickerEvent>();
    const auto cloud = cadtest::maker<CloudPointEvent>();
    const auto volume = cadtest::maker<VolumeSurfaceEvent>();
    const auto trim = cadtest::maker<GeomdataTrimEvent>();
    const auto linePerp = cadtest::maker<GeomdataLinePerpendicularEvent>();
    const auto measurementPerp = cadtest::maker<GeomdataMeasurementPerpendicularEvent>();
    const std::vector<Row> rows{
        {"same kind nearer", line, 0.2f, line, 0.3f, true},
        {"same kind farther", line, 0.3f, line, 0.2f, false},
        {"same kind equal", line, 0.3f, line, 0.3f, false},
        {"NaN left", line, nan, line, 0.3f, false},
        {"NaN right", line, 0.3f, line, nan, false},
        {"perpendiculars rank equal", measurementPerp, 0.3f, linePerp, 0.4f, true},
        {"ranked beats unranked", line, 0.9f, triangle, 0.1f, true},
        {"unranked by depth", triangle, 0.1f, volume, 0.2f, true},
        {"unranked by depth 2", trim, 0.3f, triangle, 0.2f, false},
        {"picker beats cloud point", picker, 0.9f, cloud, 0.1f, true},
        {"cloud point loses to picker", cloud, 0.1f, picker, 0.9f, false},
        {"picker against triangle by depth", picker, 0.5f, triangle, 0.4f, false},
        {"cloud point against triangle by depth", cloud, 0.3f, triangle, 0.4f, true},
    };
    for (const Row &row : rows) {
        OwnedList owned;
        EXPECT_EQ(smartNearestLess(owned.add(row.a(row.aScore)), owned.add(row.b(row.bScore))), row.less) << row.name;
    }
    OwnedList owned;
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    QEvent *far = owned.add(triangle(std::numeric_limits<float>::infinity()));
    QEvent *near = owned.add(triangle(0.5f));
    EXPECT_FALSE(smartNearestLess(&key, far)) << "a non-snap event is never preferred";
    EXPECT_TRUE(smartNearestLess(near, &key));
    EXPECT_FALSE(smartNearestLess(nullptr, near));
    EXPECT_TRUE(smartNearestLess(near, nullptr));
    EXPECT_FALSE(smartNearestLess(nullptr, nullptr));
}

TEST(CadSelector, SelectorsChooseFromTheList)
{
    const Selector::FirstT first;
    const Selector::SmartNearestT smart;
    const Selector::SortedFirstT sorted([](const QEvent *a, const QEvent *b) { return a->type() > b->type(); });
    const QList<QEvent *> empty;
    EXPECT_EQ(first.select(empty), nullptr);
    EXPECT_EQ(smart.select(empty), nullptr);
    EXPECT_EQ(sorted.select(empty), nullptr);

    OwnedList owned;
    QEvent *line = owned.add(new GeomdataLineEvent(GeomdataLineEvent::Hovered, {}, {}, 0.2f));
    QEvent *vertex = owned.add(new GeomdataLineVertexEvent(GeomdataLineVertexEvent::Hovered, {}, {}, 0.5f));
    QEvent *circle = owned.add(new GeomdataCircleEvent(GeomdataCircleEvent::Hovered, {}, {}, 0.3f));
    QEvent *centre = owned.add(new GeomdataCircleCenterEvent(GeomdataCircleCenterEvent::Hovered, {}, {}, 0.9f));
    for (const Selector::BaseT *s : std::initializer_list<const Selector::BaseT *>{&first, &smart, &sorted})
        EXPECT_EQ(s->select({circle}), circle);
    const QList<QEvent *> list{line, vertex};
    EXPECT_EQ(first.select(list), line);
    EXPECT_EQ(smart.select(list), vertex) << "a vertex at 0.5 beats its line at 0.2";
    EXPECT_EQ(smart.select({circle, centre}), centre);
    EXPECT_EQ(sorted.select(list), QEvent::Type(line->type()) > vertex->type() ? line : vertex);
    EXPECT_EQ(list, (QList<QEvent *>{line, vertex})) << "the list is not reordered";
}

TEST(CadSelector, CycleOfPickerCloudPointAndTriangleEndsOnAMember)
{
    // picker < cloud point (rule), cloud point < triangle (depth), triangle < picker (depth): a cycle.
    OwnedList owned;
    QEvent *picker = owned.add(new CloudPickerEvent(CloudPickerEvent::Hovered, {}, {}, 0.5f));
    QEvent *cloud = owned.add(new CloudPointEvent(CloudPointEvent::Hovered, {}, {}, 0.1f));
    QEvent *triangle = owned.add(new TriangleAreaEvent(TriangleAreaEvent::Hovered, {}, {}, 0.3f));
    ASSERT_TRUE(smartNearestLess(picker, cloud));
    ASSERT_TRUE(smartNearestLess(cloud, triangle));
    ASSERT_TRUE(smartNearestLess(triangle, picker));
    QList<QEvent *> order{picker, cloud, triangle};
    std::sort(order.begin(), order.end());
    const Selector::SmartNearestT smart;
    do {
        const QEvent *chosen = smart.select(order);
        EXPECT_TRUE(order.contains(const_cast<QEvent *>(chosen)));
        for (int run = 0; run < 3; ++run)
            EXPECT_EQ(smart.select(order), chosen) << "the same every run";
    } while (std::next_permutation(order.begin(), order.end()));
}
