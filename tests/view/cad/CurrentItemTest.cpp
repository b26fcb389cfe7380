#include "view/cad/CurrentItem.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <vector>

using cad::CurrentItem;
using Data = HolmvarenGeometryData;

namespace {

// A controller stand-in: the CAD data, a count of currentItemChanged() and an
// optional listener run on each.
struct FakeOwner : CurrentItem::Owner
{
    Data *geometryData() const override { return data; }
    void notifyCurrentItemChanged() override
    {
        ++itemChanges;
        if (listener)
            listener();
    }
    // Keeps what the selectors post.
    void postSnapperEvents(QList<QEvent *> &events) override
    {
        for (QEvent *e : events)
            posted.emplace_back(e);
        events.clear();
    }
    Data *data = nullptr;
    int itemChanges = 0;
    std::vector<std::unique_ptr<QEvent>> posted;
    std::function<void()> listener;
};

Data::Line lineThrough(std::initializer_list<QVector3D> positions)
{
    Data::Line line;
    for (const QVector3D &p : positions)
        line.vertices.append(Data::Vertex(p));
    return line;
}

// Two lines, a circle, an arc, a point and a measurement, all on layer 0.
struct Scene
{
    Scene()
    {
        data.layers.insert(0, Data::Layer(QStringLiteral("0")));
        data.addLines({lineThrough({{0, 0, 0}, {1, 0, 0}}), lineThrough({{5, 5, 0}, {6, 5, 0}, {6, 6, 0}})},
                      data.origin, false);
        Data::Circle circle;
        circle.radius = 2.0f;
        data.addCircles({circle}, data.origin, false);
        Data::Arc arc;
        arc.radius = 1.0f;
        data.addArcs({arc}, data.origin, false);
        data.addPoints({Data::Point()}, data.origin, false);
        Data::Measurement measurement;
        measurement.vertices = lineThrough({{0, 0, 0}, {0, 3, 0}}).vertices;
        data.addMeasurements({measurement}, data.origin, false);
        QObject::connect(&data, &Data::geomDataModelChanged, [this] { ++dataChanges; });
        owner.data = &data;
    }

    // A vertex-role item of the stored line at index (vertex 1).
    void setLineVertex(int index)
    {
        auto made = std::make_shared<CurrentItem::LineVertexItem>();
        made->stored = true;
        made->index = index;
        made->vertexIndex = 1;
        made->element = data.lines.at(index);
        current.item = made;
    }

    Data data;
    FakeOwner owner;
    CurrentItem current{&owner};
    int dataChanges = 0;
};

struct CadCurrentItem : ::testing::Test, Scene
{
};

const auto red = [](auto &element) { element.color = 0xffff0000u; };

} // namespace

TEST_F(CadCurrentItem, EditsReachTheCopyAndTheStoredElementOnlyWhereTheyShould)
{
    struct Case
    {
        const char *name;
        std::function<void(Scene &)> setUp;
        std::function<void(CurrentItem &)> edit;
        int itemChanges;
        int dataChanges;
    };
    const std::vector<Case> cases = {
        {"no item", [](Scene &) {}, [](CurrentItem &c) { c.applyToLine(red); }, 0, 0},
        {"measurement being drawn",
         [](Scene &t) {
             auto made = std::make_shared<CurrentItem::MeasurementVertexItem>();
             made->element = t.data.measurements.at(0);
             t.current.item = made;
         },
         [](CurrentItem &c) { c.applyToMeasurement(red); }, 1, 0},
        {"stored line, vertex role", [](Scene &t) { t.setLineVertex(1); },
         [](CurrentItem &c) { c.applyToLine(red); }, 1, 1},
        {"offset on a line", [](Scene &t) { t.setLineVertex(1); },
         [](CurrentItem &c) { c.applyToMeasurement([](Data::Measurement &m) { m.offset = 2.0f; }); }, 0, 0},
        {"point", [](Scene &t) { t.current.setStoredPoint(t.data.points.at(0), {}, 0, true); },
         [](CurrentItem &c) { c.applyToPoint(red); }, 1, 1},
        {"whole arc", [](Scene &t) { t.current.setStoredArc(t.data.arcs.at(0), {}, 0, false); },
         [](CurrentItem &c) { c.applyToArc(red); }, 1, 1},
        {"circle set by the circle edit, then a line edit",
         [](Scene &t) { t.current.setStoredCircle(t.data.circles.at(0), {}, 0, false); },
         [](CurrentItem &c) {
             c.applyToLine(red);
             c.applyToCircle(red);
         },
         1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Scene t;
        c.setUp(t);
        c.edit(t.current);
        EXPECT_EQ(t.owner.itemChanges, c.itemChanges);
        EXPECT_EQ(t.dataChanges, c.dataChanges);
    }
}

TEST_F(CadCurrentItem, StoredLineVertexEditChangesTheCopyAndTheLineAtIndexOnly)
{
    setLineVertex(1);
    current.applyToLine(red);
    const auto &copy = static_cast<const CurrentItem::LineVertexItem &>(*current.item).element;
    EXPECT_EQ(copy.color, std::optional<QRgb>(0xffff0000u));
    EXPECT_EQ(data.lines.at(1).color, std::optional<QRgb>(0xffff0000u));
    EXPECT_FALSE(data.lines.at(0).color.has_value());
}

// After a removal or a revert the index no longer names the item's element.
TEST_F(CadCurrentItem, StaleIndexIsMendedByUid)
{
    struct Case
    {
        const char *name;
        std::set<int> removed;
        int itemIndex;
        int expected; // index of the changed stored line; -1: the element is gone
    };
    const std::vector<Case> cases = {
        {"index still right", {}, 1, 1},
        {"element moved down, index out of range", {0}, 1, 0},
        {"index names another line", {}, 0, 1},
        {"element gone", {1}, 1, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Scene t;
        const qint64 uid = t.data.lines.at(1).uid;
        t.setLineVertex(1);
        t.data.removeLines(c.removed, false);
        auto &item = static_cast<CurrentItem::LineVertexItem &>(*t.current.item);
        item.index = c.itemIndex;
        const int expected = c.expected;
        t.current.applyToLine(red);
        EXPECT_EQ(item.element.color, std::optional<QRgb>(0xffff0000u));
        EXPECT_EQ(t.owner.itemChanges, 1);
        EXPECT_EQ(t.dataChanges, expected >= 0 ? 1 : 0);
        for (int i = 0; i < t.data.lines.size(); ++i) {
            const Data::Line &line = t.data.lines.at(i);
            EXPECT_EQ(line.color.has_value(), i == expected) << i;
            if (i == expected) {
                EXPECT_EQ(line.uid, uid);
            }
        }
        if (expected >= 0) {
            EXPECT_EQ(item.index, expected);
        }
    }
}

TEST_F(CadCurrentItem, ListenerReplacingTheItemDoesNotFreeItUnderTheEdit)
{
    setLineVertex(1);
    std::weak_ptr<CurrentItem::Base> old = current.item;
    owner.listener = [this] { current.item.reset(); };
    current.applyToLine(red);
    EXPECT_TRUE(old.expired());
    EXPECT_EQ(data.lines.at(1).color, std::optional<QRgb>(0xffff0000u));
}

TEST_F(CadCurrentItem, QueriesPerKind)
{
    EXPECT_FALSE(current.hasItem());
    EXPECT_EQ(current.lineVertexIndex(), -1);
    EXPECT_FALSE(cad::hasCompleteItem(current));

    // A line being drawn: its vertex index follows the copy.
    auto drawn = std::make_shared<CurrentItem::LineVertexItem>();
    drawn->element = lineThrough({{0, 0, 0}, {1, 0, 0}});
    drawn->followsCursor = true;
    current.item = drawn;
    EXPECT_TRUE(current.isLine());
    EXPECT_FALSE(current.hasItem());
    EXPECT_TRUE(current.followsCursor());
    EXPECT_EQ(current.lineVertexIndex(), 1);
    EXPECT_EQ(current.measurementVertexIndex(), -1);
    drawn->element.vertices.append(Data::Vertex({2, 0, 0}));
    EXPECT_EQ(current.lineVertexIndex(), 2);

    setLineVertex(1);
    EXPECT_TRUE(current.hasItem());
    EXPECT_EQ(current.lineVertexIndex(), 1);
    EXPECT_FALSE(cad::hasCompleteItem(current));

    current.setStoredLine(data.lines.at(0), {}, 0);
    EXPECT_TRUE(cad::hasCompleteItem(current));
    EXPECT_FALSE(current.followsCursor());

    current.setStoredMeasurement(data.measurements.at(0), {}, 0);
    EXPECT_TRUE(current.isMeasurement());
    EXPECT_FALSE(current.isLine());
    EXPECT_TRUE(cad::hasCompleteItem(current));

    current.setStoredCircle(data.circles.at(0), {}, 0, false);
    EXPECT_TRUE(current.isCircle());
    EXPECT_TRUE(cad::hasCompleteItem(current));
    current.setStoredCircle(data.circles.at(0), {1, 2, 3}, 0, true, {{1, 1, 0}}, {4, 5, 6});
    const auto &circle = static_cast<const CurrentItem::CircleItem &>(*current.item);
    EXPECT_TRUE(circle.pickPosition.present);
    EXPECT_EQ(circle.pickPosition.origin, (Origin{4, 5, 6}));
    EXPECT_EQ(circle.origin, (Origin{1, 2, 3}));
    EXPECT_FALSE(cad::hasCompleteItem(current));

    current.setStoredPoint(data.points.at(0), {}, 99, false);
    EXPECT_TRUE(current.isPoint());
    EXPECT_TRUE(current.hasItem());
    EXPECT_TRUE(cad::hasCompleteItem(current));
    current.setStoredPoint(data.points.at(0), {}, -1, true);
    EXPECT_TRUE(current.hasItem());
    EXPECT_FALSE(cad::hasCompleteItem(current));

    // The intersect preview is no element: every query says no, every edit passes it by.
    auto preview = std::make_shared<CurrentItem::IntersectItem>();
    preview->elementKind = 1;
    preview->elementIndex = 0;
    preview->element = {data.lines.at(0), 1, 0};
    current.item = preview;
    EXPECT_FALSE(current.isLine() || current.isMeasurement() || current.isCircle() || current.isArc()
                 || current.isPoint());
    EXPECT_FALSE(current.hasItem());
    EXPECT_FALSE(current.followsCursor());
    EXPECT_EQ(current.lineVertexIndex(), -1);
    EXPECT_FALSE(cad::hasCompleteItem(current));
    const int changesBefore = owner.itemChanges;
    current.applyToLine([](Data::Line &line) { line.closed = true; });
    current.applyToMeasurement([](Data::Measurement &m) { m.closed = true; });
    EXPECT_EQ(owner.itemChanges, changesBefore);
    EXPECT_FALSE(preview->element.polyline.closed);
}

TEST_F(CadCurrentItem, ArcPointIndexMatchesStartThenMidThenEnd)
{
    struct Case
    {
        float start, mid, end, angle;
        bool stored;
        int expected;
    };
    const std::vector<Case> cases = {
        {90, 180, 90, 90, true, 0},            // start and end equal: start first
        {0.000005f, 90, 180, 0, true, 0},      // absolute tolerance
        {0, 90, 180, 90.0005f, true, 1},       // relative tolerance
        {0, 90, 180, 180, true, 2},
        {0, 90, 180, 45, true, -1},
        {0, 90, 180, 0, false, -1},            // not stored
        {1000, 90, 180, 1000.02f, true, -1},   // outside both tolerances
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.angle);
        auto made = std::make_shared<CurrentItem::ArcPointItem>();
        made->stored = c.stored;
        made->pointAngle = c.angle;
        made->element.start_point_angle = c.start;
        made->element.mid_point_angle = c.mid;
        made->element.end_point_angle = c.end;
        current.item = made;
        EXPECT_EQ(current.arcPointIndex(), c.expected);
        EXPECT_TRUE(current.isArc());
        EXPECT_FALSE(cad::hasCompleteItem(current));
    }
}
