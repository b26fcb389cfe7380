#include "model/cad/HolmvarenGeometryData.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace {

using Data = HolmvarenGeometryData;
const Eigen::Vector3d kZero = Eigen::Vector3d::Zero();

Data::Point point(const QString &name, qint64 uid = -1, int layerId = 0)
{
    Data::Point p;
    p.name = name;
    p.uid = uid;
    p.layer_id = layerId;
    return p;
}

QStringList pointNames(const Data &data)
{
    QStringList names;
    for (const Data::Point &p : data.points)
        names << p.name;
    return names;
}

TEST(HolmvarenGeometryData, NewDrawing)
{
    Data data;
    ASSERT_EQ(data.layers.size(), 1);
    const Data::Layer layer = data.layers.value(0);
    EXPECT_EQ(layer.name, QStringLiteral("Default"));
    EXPECT_TRUE(layer.visible);
    EXPECT_FALSE(layer.locked);
    EXPECT_FALSE(layer.color);
    EXPECT_FALSE(layer.line_weight);
    EXPECT_EQ(data.selected_layer, 0);
    EXPECT_EQ(data.name, QStringLiteral("CAD data"));
    EXPECT_TRUE(data.rendered);
    EXPECT_TRUE(data.isEmpty());
    EXPECT_EQ(data.origin, kZero);
    for (qint64 counter : {data.text_uid_counter, data.line_uid_counter, data.circle_uid_counter,
                           data.arc_uid_counter, data.point_uid_counter, data.measurement_uid_counter})
        EXPECT_EQ(counter, 0);

    // Reading an absent layer yields a default one and leaves the map alone.
    const Data::Layer absent = data.layer(7);
    EXPECT_FALSE(absent.visible);
    EXPECT_TRUE(absent.name.isEmpty());
    EXPECT_EQ(data.layers.size(), 1);

    auto *rendered = qobject_cast<HolmvarenRenderedObject *>(static_cast<QObject *>(&data));
    EXPECT_EQ(rendered, static_cast<HolmvarenRenderedObject *>(&data));
}

TEST(HolmvarenGeometryData, ElementDefaults)
{
    const Data::Measurement m;
    EXPECT_TRUE(m.display_dist_3d);
    EXPECT_TRUE(m.display_total_distance_2d);
    EXPECT_TRUE(m.display_total_distance_3d);
    EXPECT_FALSE(m.display_azimuth || m.display_dist_2d || m.display_area_2d || m.display_area_3d
                 || m.display_slope || m.display_delta_height || m.display_angle_2d);
    EXPECT_EQ(m.offset, 0.0f);
    const Data::Arc arc;
    EXPECT_EQ(arc.start_point_angle, 0.0f);
    EXPECT_EQ(arc.mid_point_angle, 0.0f);
    EXPECT_EQ(arc.end_point_angle, 180.0f);
    EXPECT_EQ(Data::Circle().extrusion_direction, QVector3D(0, 0, 1));
    const Data::Point p;
    EXPECT_TRUE(p.display_name && p.display_height && p.display_code);
    EXPECT_EQ(p.uid, -1);
}

TEST(HolmvarenGeometryData, ElementConstructorsNumberPerKind)
{
    Data data;
    EXPECT_EQ(Data::Point(data).uid, 1);
    EXPECT_EQ(Data::Point(data).uid, 2);
    EXPECT_EQ(Data::Line(data).uid, 1);
    EXPECT_EQ(Data::Arc(data).uid, 1);
    EXPECT_EQ(Data::Measurement(data).uid, 1);
}

TEST(HolmvarenGeometryData, ToLocalAdoptsRoundedOrigin)
{
    Data data;
    const Eigen::Vector3d offset(500000.123456789, 5100000.987654321, 123.456789);
    const Eigen::Vector3d rounded(500000.125, 5100001.0, double(123.456789f));
    const Eigen::Vector3d first = data.toLocal(offset);
    EXPECT_EQ(data.origin, rounded);
    EXPECT_EQ(first, offset - rounded);
    EXPECT_NE(first, kZero);
    EXPECT_EQ(data.toLocal(offset), first);
    EXPECT_EQ(data.origin, rounded);

    Data other;
    EXPECT_EQ(other.toLocal(kZero), kZero);
    EXPECT_EQ(other.origin, kZero);
    other.toLocal(Eigen::Vector3d(10, 20, 30));
    EXPECT_EQ(other.origin, Eigen::Vector3d(10, 20, 30));
}

TEST(HolmvarenGeometryData, AddPointsChoosesLayerAndUid)
{
    Data data;
    data.setLayer(2, Data::Layer(QStringLiteral("Two")));
    data.setSelectedLayer(2);
    data.addPoint(point(QStringLiteral("A"), -1, 5), kZero);
    ASSERT_EQ(data.points.size(), 1);
    EXPECT_EQ(data.points[0].layer_id, 2);
    EXPECT_EQ(data.points[0].uid, 1);

    data.replacePoint(0, point(QStringLiteral("A"), 1, 9), kZero, false);
    EXPECT_EQ(data.points[0].layer_id, 2);
    EXPECT_EQ(data.points[0].uid, 1);

    Data counted;
    counted.point_uid_counter = 10;
    counted.addPoints({point(QStringLiteral("x"), 7), point(QStringLiteral("y"), 7)}, kZero, true);
    EXPECT_EQ(counted.points[0].uid, 7);
    EXPECT_EQ(counted.points[1].uid, 11);
}

TEST(HolmvarenGeometryData, KeptUidsRaiseTheCounter)
{
    Data data;
    data.addPoint(point(QStringLiteral("far"), 50), kZero);
    EXPECT_EQ(data.points[0].uid, 50);
    EXPECT_EQ(data.point_uid_counter, 50);
    data.addPoint(point(QStringLiteral("next")), kZero);
    EXPECT_EQ(data.points[1].uid, 51);
}

TEST(HolmvarenGeometryData, ReplaceKeepsOrRenewsUid)
{
    Data data;
    data.point_uid_counter = 3;
    data.addPoint(point(QStringLiteral("P")), kZero);
    ASSERT_EQ(data.points[0].uid, 4);
    Data::Point moved = data.points[0];
    moved.location = QVector3D(1, 2, 3);
    data.replacePoint(0, moved, kZero, true);
    EXPECT_EQ(data.points[0].uid, 4);
    EXPECT_EQ(data.points[0].location, QVector3D(1, 2, 3));

    data.replacePoint(0, point(QStringLiteral("Q"), 9), kZero, true);
    EXPECT_EQ(data.points[0].uid, 5);
    EXPECT_EQ(data.points[0].name, QStringLiteral("Q"));
}

TEST(HolmvarenGeometryData, ReplaceOutOfRangeStoresNothingButEmits)
{
    Data data;
    data.addLine(Data::Line(), kZero);
    QSignalSpy spy(&data, &Data::geomDataModelChanged);
    data.replaceLine(1, Data::Line(), Eigen::Vector3d(5, 5, 5), true);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toBool(), false);
    EXPECT_EQ(data.lines.size(), 1);
    // The copy is made in every case, so the origin was adopted.
    EXPECT_EQ(data.origin, Eigen::Vector3d(5, 5, 5));
}

TEST(HolmvarenGeometryData, RemoveFromHighestIndex)
{
    Data data;
    for (const char *n : {"0", "1", "2", "3", "4"})
        data.addPoint(point(QString::fromLatin1(n)), kZero);
    data.removePoints({1, 3}, true);
    EXPECT_EQ(pointNames(data), QStringList({"0", "2", "4"}));
    data.removePoints({2, 7, -1}, false);
    EXPECT_EQ(pointNames(data), QStringList({"0", "2"}));
    data.removePoint(0, false);
    EXPECT_EQ(pointNames(data), QStringList({"2"}));
    EXPECT_EQ(data.point_uid_counter, 5);
}

TEST(HolmvarenGeometryData, NextPointNames)
{
    Data data;
    EXPECT_EQ(data.nextPointName(), QStringLiteral("1"));
    data.addPoints({point(QStringLiteral("P009"))}, kZero, false);
    EXPECT_EQ(data.nextPointName(), QStringLiteral("P010"));
    data.addPoints({point(QStringLiteral("P010")), point(QStringLiteral("P009"))}, kZero, false);
    EXPECT_EQ(data.nextPointName(), QStringLiteral("P011"));

    Data trees;
    trees.addPoint(point(QStringLiteral("Tree")), kZero);
    EXPECT_EQ(trees.nextPointName(), QStringLiteral("Tree1"));
    trees.addPoint(point(QStringLiteral("P99")), kZero);
    EXPECT_EQ(trees.nextPointName(), QStringLiteral("P100"));

    Data numbered;
    numbered.addPoints({point(QStringLiteral("7")), point(QStringLiteral("8"))}, kZero, false);
    EXPECT_EQ(numbered.nextPointName(), QStringLiteral("9"));
    numbered.addPoints({point(QStringLiteral("B3")), point(QStringLiteral("B2"))}, kZero, false);
    EXPECT_EQ(numbered.nextPointName(), QStringLiteral("B4"));
    EXPECT_TRUE(numbered.containsPointName(QStringLiteral("B3")));
    EXPECT_FALSE(numbered.containsPointName(QStringLiteral("b3")));
}

TEST(HolmvarenGeometryData, StoredNextPointName)
{
    Data data;
    data.setNextPointName(QStringLiteral("A10"));
    EXPECT_EQ(data.nextPointName(), QStringLiteral("A10"));
    data.addPoint(point(QString()), kZero);
    EXPECT_EQ(data.points[0].name, QStringLiteral("A10"));
    EXPECT_TRUE(data.next_point_name.isEmpty());
    data.addPoint(point(QString()), kZero);
    EXPECT_EQ(data.points[1].name, QStringLiteral("A11"));

    Data batch;
    batch.setNextPointName(QStringLiteral("S"));
    batch.addPoints({point(QString()), point(QString()), point(QString())}, kZero, false);
    EXPECT_EQ(pointNames(batch), QStringList({"S", "S", "S"}));
    EXPECT_TRUE(batch.next_point_name.isEmpty());

    Data empty;
    empty.setNextPointName(QStringLiteral("Z"));
    QSignalSpy spy(&empty, &Data::geomDataModelChanged);
    empty.addPoints({}, kZero, true);
    EXPECT_TRUE(empty.next_point_name.isEmpty());
    EXPECT_EQ(spy.count(), 1);
}

TEST(HolmvarenGeometryData, PolylineCopiesFixClosedAndVertexUids)
{
    Data data;
    Data::Line two;
    two.vertices = {Data::Vertex({0, 0, 0}), Data::Vertex({1, 0, 0})};
    two.closed = true;
    data.addLine(two, kZero);
    EXPECT_FALSE(data.lines[0].closed);

    Data::Line three = two;
    three.vertices.append(Data::Vertex({1, 1, 0}));
    three.vertices[1].uid = 4;
    three.vertices[2].uid = 4;
    data.addLine(three, Eigen::Vector3d(100, 200, 0));
    const Data::Line &stored = data.lines[1];
    EXPECT_TRUE(stored.closed);
    std::set<qint64> uids;
    for (const Data::Vertex &v : stored.vertices) {
        EXPECT_NE(v.uid, -1);
        EXPECT_LE(v.uid, stored.vertex_uid_counter);
        uids.insert(v.uid);
    }
    EXPECT_EQ(uids.size(), 3u);
    EXPECT_EQ(stored.vertices[1].uid, 4);
    // The original shares nothing with the stored copy.
    EXPECT_EQ(three.vertices[0].uid, -1);
    EXPECT_EQ(stored.vertices[2].position, QVector3D(1, 1, 0));
}

TEST(HolmvarenGeometryData, LocalCopyShiftsEveryPosition)
{
    Data data;
    data.origin = Eigen::Vector3d(1000, 2000, 0);
    Data::Text text;
    text.position = QVector3D(1, 1, 1);
    text.alignment_point = QVector3D(2, 2, 2);
    data.addText(text, Eigen::Vector3d(1010, 2020, 5));
    EXPECT_EQ(data.texts[0].position, QVector3D(11, 21, 6));
    EXPECT_EQ(data.texts[0].alignment_point, QVector3D(12, 22, 7));
    EXPECT_EQ(data.texts[0].uid, 1);

    Data::Arc arc;
    arc.center = QVector3D(0, 0, 0);
    arc.radius = 3.0f;
    data.addArc(arc, Eigen::Vector3d(1000, 1990, 0));
    EXPECT_EQ(data.arcs[0].center, QVector3D(0, -10, 0));
    EXPECT_EQ(data.arcs[0].radius, 3.0f);
    Data::Circle circle;
    data.addCircle(circle, Eigen::Vector3d(999, 2000, 0));
    EXPECT_EQ(data.circles[0].center, QVector3D(-1, 0, 0));
}

TEST(HolmvarenGeometryData, AddsKeepUidsUniqueAcrossRandomEdits)
{
    Data data;
    data.setLayer(3, Data::Layer(QStringLiteral("Three")));
    std::mt19937 random(7);
    const auto pick = [&](int n) { return int(random() % unsigned(n)); };
    for (int i = 0; i < 300; ++i) {
        const int action = pick(4);
        if (action == 0 && !data.circles.isEmpty()) {
            data.removeCircle(pick(data.circles.size()), false);
        } else if (action == 1 && !data.circles.isEmpty()) {
            Data::Circle c;
            c.uid = pick(20) - 1;
            data.replaceCircle(pick(data.circles.size()), c, kZero, false);
        } else {
            Data::Circle c;
            c.uid = pick(20) - 1;
            c.layer_id = pick(5);
            data.addCircle(c, kZero);
        }
        std::set<qint64> uids;
        for (const Data::Circle &c : data.circles) {
            ASSERT_NE(c.uid, -1);
            ASSERT_LE(c.uid, data.circle_uid_counter);
            ASSERT_TRUE(uids.insert(c.uid).second) << "duplicate uid " << c.uid;
            ASSERT_TRUE(data.layers.contains(c.layer_id));
        }
    }
}

TEST(HolmvarenGeometryData, RenderHookEmits)
{
    Data data;
    QSignalSpy rendered(&data, &Data::geomDataRenderedChanged);
    QSignalSpy model(&data, &Data::geomDataModelChanged);
    data.notifyRenderChanged();
    data.notifyNameChanged();
    EXPECT_EQ(rendered.count(), 1);
    EXPECT_EQ(model.count(), 0);
}

} // namespace
