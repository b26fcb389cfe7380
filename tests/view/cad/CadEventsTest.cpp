#include "view/cad/CadEvents.h"

#include "tests/common/cad/CadCandidates.h"

#include <gtest/gtest.h>

#include <QMouseEvent>

#include <cmath>
#include <set>

using namespace cad;
using Group = SnapperEventBase::Group;

namespace {

template <class C> void appendHover(std::vector<int> &types)
{
    types.insert(types.end(), {C::Hovered, C::Unhovered});
}
template <class C> void appendClick(std::vector<int> &types)
{
    appendHover<C>(types);
    types.push_back(C::Clicked);
}
template <class C> void appendFour(std::vector<int> &types)
{
    appendClick<C>(types);
    types.push_back(C::Missed);
}
template <class C> void appendFive(std::vector<int> &types)
{
    appendClick<C>(types);
    types.insert(types.end(), {C::DoubleClicked, C::Missed});
}
template <class C> void appendChoice(std::vector<int> &types)
{
    types.insert(types.end(), {C::Chosen, C::NothingChosen});
}

// Every CAD type in registration order.
std::vector<int> typesInOrder()
{
    std::vector<int> t{SnapperEventCluster::Type};
    for (int tool = 0; tool <= 12; ++tool)
        t.push_back(ToolSwitchEvent::toolType(tool));
    t.insert(t.end(), {ToolSwitchEvent::PlaneDefinitionStarted, ToolSwitchEvent::PlaneDefinitionEnded});
    for (int tool = 13; tool <= 20; ++tool)
        t.push_back(ToolSwitchEvent::toolType(tool));
    t.insert(t.end(), {CurrentLayerEvent::ItemLayerGone, CurrentLayerEvent::CurrentLayerHidden,
                       CurrentLayerEvent::CurrentLayerLocked});
    appendClick<CloudPointEvent>(t);
    appendClick<CloudPickerEvent>(t);
    appendHover<VolumeSurfaceEvent>(t);
    appendClick<TriangleAreaEvent>(t);
    appendClick<GeomdataCachedItemEvent>(t);
    appendClick<GeomdataUCSExtrusionEvent>(t);
    appendFive<GeomdataLineEvent>(t);
    appendFive<GeomdataLineMidpointEvent>(t);
    appendFive<GeomdataLineVertexEvent>(t);
    appendChoice<ProgrammaticGeomdataLineVertexEvent>(t);
    appendFive<GeomdataPerpendicularEvent>(t);
    appendFour<GeomdataTrimEvent>(t);
    appendFour<GeomdataExtendEvent>(t);
    appendFive<GeomdataCircleEvent>(t);
    appendFive<GeomdataCircleCenterEvent>(t);
    appendFive<GeomdataArcEvent>(t);
    appendFive<GeomdataArcMidpointEvent>(t);
    appendFive<GeomdataArcCenterEvent>(t);
    appendFive<GeomdataArcPointEvent>(t);
    appendChoice<ProgrammaticGeomdataArcPointEvent>(t);
    appendFive<GeomdataPointEvent>(t);
    appendFive<GeomdataMeasurementEvent>(t);
    appendFive<GeomdataMeasurementMidpointEvent>(t);
    appendFive<GeomdataMeasurementVertexEvent>(t);
    appendChoice<ProgrammaticGeomdataMeasurementVertexEvent>(t);
    return t;
}

std::vector<Group> groupsOf(const std::vector<int> &types)
{
    std::vector<Group> groups;
    for (int type : types)
        groups.push_back(SnapperEventBase::groupOf(type));
    return groups;
}

} // namespace

TEST(CadEvents, RegistrationOrderIsFixedAndIdempotent)
{
    registerEventTypes();
    const std::vector<int> before = typesInOrder();
    ASSERT_EQ(before.size(), 128u);
    // Qt hands out free numbers downwards, so the order shows as consecutive descending numbers.
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(before[i], before[0] - int(i)) << "registration " << i + 1;
    EXPECT_LE(before[0], int(QEvent::MaxUser));
    registerEventTypes();
    EXPECT_EQ(typesInOrder(), before);
    EXPECT_EQ(ToolSwitchEvent::toolType(-1), QEvent::None);
    EXPECT_EQ(ToolSwitchEvent::toolType(21), QEvent::None);
}

TEST(CadEvents, GroupOfFollowsEachClassTypes)
{
    const Group H = Group::Hovered, U = Group::Unhovered, C = Group::Clicked, D = Group::DoubleClicked,
                M = Group::Missed, N = Group::None;
    const std::vector<Group> five{H, U, C, D, M};
    std::vector<Group> expected(27, N); // cluster, tool switches, layer events
    for (int i = 0; i < 2; ++i)
        expected.insert(expected.end(), {H, U, C}); // cloud point, cloud picker
    expected.insert(expected.end(), {H, U});        // volume surface: never Clicked
    for (int i = 0; i < 3; ++i)
        expected.insert(expected.end(), {H, U, C}); // triangle, cached item, UCS extrusion
    for (int i = 0; i < 3; ++i)
        expected.insert(expected.end(), five.begin(), five.end());
    expected.insert(expected.end(), {N, N});
    expected.insert(expected.end(), five.begin(), five.end()); // perpendicular
    for (int i = 0; i < 2; ++i)
        expected.insert(expected.end(), {H, U, C, M}); // trim, extend: never DoubleClicked
    for (int i = 0; i < 6; ++i)
        expected.insert(expected.end(), five.begin(), five.end());
    expected.insert(expected.end(), {N, N});
    for (int i = 0; i < 4; ++i)
        expected.insert(expected.end(), five.begin(), five.end());
    expected.insert(expected.end(), {N, N});
    EXPECT_EQ(groupsOf(typesInOrder()), expected);
    EXPECT_EQ(SnapperEventBase::groupOf(QEvent::MouseButtonPress), N);
    EXPECT_EQ(SnapperEventBase::groupOf(0), N);
}

TEST(CadEvents, EventsWithoutCandidateCarryNoneValues)
{
    const GeomdataLineEvent missed(GeomdataLineEvent::Missed, {}, {}, noScore, Qt::ControlModifier);
    EXPECT_EQ(missed.group, Group::Missed);
    EXPECT_EQ(missed.elementIndex, -1);
    EXPECT_EQ(missed.segmentStart, -1);
    EXPECT_EQ(missed.segmentEnd, -1);
    EXPECT_FALSE(missed.onCurrentItem);
    EXPECT_TRUE(std::isinf(missed.score));
    EXPECT_EQ(missed.modifiers, Qt::ControlModifier);

    const GeomdataCachedItemEvent cached(GeomdataCachedItemEvent::Unhovered);
    EXPECT_EQ(cached.cachedIndex, -1);
    EXPECT_TRUE(cached.projectToPlane);
    const GeomdataTrimEvent trim(GeomdataTrimEvent::Missed);
    EXPECT_EQ(trim.elementKind, 0);
    EXPECT_EQ(trim.firstVertex, -1);
    EXPECT_EQ(trim.cutEnd.position, QVector3D());
    const GeomdataArcPointEvent arcPoint(GeomdataArcPointEvent::Missed);
    EXPECT_EQ(arcPoint.pointAngle, 0.0f);
    const ProgrammaticGeomdataArcPointEvent nothing(ProgrammaticGeomdataArcPointEvent::NothingChosen);
    EXPECT_EQ(nothing.pointAngle, -1.0f);
    EXPECT_EQ(nothing.elementIndex, -1);
    EXPECT_FALSE(nothing.onCurrentItem);
}

TEST(CadEvents, ClusterSortsByScoreAndTakesOnlySnapEvents)
{
    const int live = SnapperEventBase::liveCount();
    {
        auto *a = new GeomdataLineEvent(GeomdataLineEvent::Hovered, {}, {}, 0.5f);
        auto *b = new GeomdataPointEvent(GeomdataPointEvent::Unhovered);
        auto *c = new CloudPointEvent(CloudPointEvent::Hovered, {}, {}, 0.2f);
        auto *programmatic = new ProgrammaticGeomdataLineVertexEvent(ProgrammaticGeomdataLineVertexEvent::Chosen, 3, 1);
        QList<QEvent *> list{a, b, c, programmatic};
        SnapperEventCluster cluster(list);
        EXPECT_EQ(cluster.type(), SnapperEventCluster::Type);
        EXPECT_EQ(cluster.events, (QList<SnapperEventBase *>{c, a, b}));
        EXPECT_EQ(list, QList<QEvent *>{programmatic});
        delete programmatic;
    }
    EXPECT_EQ(SnapperEventBase::liveCount(), live) << "the cluster frees its events";

    auto *first = new CloudPointEvent(CloudPointEvent::Hovered, {}, {}, 0.3f);
    auto *second = new TriangleAreaEvent(TriangleAreaEvent::Hovered, {}, {}, 0.3f);
    auto *third = new GeomdataPointEvent(GeomdataPointEvent::Unhovered);
    auto *fourth = new GeomdataLineEvent(GeomdataLineEvent::Unhovered);
    QList<QEvent *> ties{first, second, third, fourth};
    const SnapperEventCluster tied(ties);
    EXPECT_EQ(tied.events, (QList<SnapperEventBase *>{second, first, fourth, third})) << "ties reversed";
    EXPECT_TRUE(ties.isEmpty());

    QMouseEvent mouse(QEvent::MouseMove, QPointF(1, 1), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QList<QEvent *> none{&mouse, nullptr};
    const SnapperEventCluster empty(none);
    EXPECT_TRUE(empty.events.isEmpty());
    EXPECT_EQ(none, (QList<QEvent *>{&mouse, nullptr}));
}
