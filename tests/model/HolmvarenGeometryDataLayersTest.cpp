#include "model/cad/HolmvarenGeometryData.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <Eigen/Geometry>

namespace {

using Data = HolmvarenGeometryData;
const Eigen::Vector3d kZero = Eigen::Vector3d::Zero();

Data::Point pointOn(int layerId)
{
    Data::Point p;
    p.name = QStringLiteral("p");
    p.layer_id = layerId;
    return p;
}

TEST(HolmvarenGeometryDataLayers, SetNameSanitises)
{
    Data::Layer layer;
    layer.setName(QStringLiteral("  a:b/c  "));
    EXPECT_EQ(layer.name, QStringLiteral("a_b_c"));
    layer.setName(QStringLiteral("   "));
    EXPECT_TRUE(layer.name.isEmpty());
    layer.setName(QString::fromUtf8("<>\\\u201C;?*|=\u2018\",`x"));
    EXPECT_EQ(layer.name, QStringLiteral("_____________x"));
    // Trimming comes first: a control character that is not white space stays as "_".
    layer.setName(QString(QChar(0x01)) + QStringLiteral("name "));
    EXPECT_EQ(layer.name, QStringLiteral("_name"));
    EXPECT_EQ(Data::Layer(QStringLiteral(" Road ")).name, QStringLiteral("Road"));
}

TEST(HolmvarenGeometryDataLayers, AddLayerMakesNamesUnique)
{
    Data data;
    data.setLayer(3, Data::Layer(QStringLiteral("Road")));
    QSignalSpy spy(&data, &Data::geomDataModelChanged);
    EXPECT_EQ(data.addLayer(Data::Layer(QStringLiteral("Road")), false), 4);
    EXPECT_EQ(data.layers.value(4).name, QStringLiteral("Road #1"));
    EXPECT_EQ(data.selected_layer, 0);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(data.addLayer(Data::Layer(QStringLiteral("Road")), true), 5);
    EXPECT_EQ(data.layers.value(5).name, QStringLiteral("Road #2"));
    EXPECT_EQ(data.selected_layer, 5);
    EXPECT_EQ(data.findLayerByName(QStringLiteral("Road"), -1), 3);
    EXPECT_EQ(data.findLayerByName(QStringLiteral("Road"), 3), -1);

    // A layer does not compete with itself.
    data.setLayer(3, Data::Layer(QStringLiteral("Road")));
    EXPECT_EQ(data.layers.value(3).name, QStringLiteral("Road"));
    data.setSelectedLayer(42);
    EXPECT_EQ(data.selected_layer, 5);
}

TEST(HolmvarenGeometryDataLayers, RemoveLayerReselects)
{
    Data data;
    data.setLayer(3, Data::Layer(QStringLiteral("Three")));
    data.setLayer(5, Data::Layer(QStringLiteral("Five")));
    data.addPoints({pointOn(0), pointOn(3), pointOn(5), pointOn(3)}, kZero, false);
    Data::Text text;
    text.layer_id = 3;
    data.addText(text, kZero);
    data.setSelectedLayer(3);

    data.removeLayer(3);
    EXPECT_EQ(data.layers.keys(), QList<int>({0, 5}));
    EXPECT_EQ(data.selected_layer, 5);
    EXPECT_EQ(data.points.size(), 2);
    EXPECT_TRUE(data.texts.isEmpty());

    data.removeLayer(5);
    EXPECT_EQ(data.selected_layer, 0);

    QSignalSpy spy(&data, &Data::geomDataModelChanged);
    data.removeLayer(42);
    EXPECT_EQ(spy.count(), 0);
}

TEST(HolmvarenGeometryDataLayers, RemoveDefaultLayerRecreatesIt)
{
    Data data;
    Data::Layer renamed(QStringLiteral("Base"));
    renamed.locked = true;
    data.setLayer(0, renamed);
    data.addPoint(pointOn(0), kZero);
    data.removeLayer(0);
    EXPECT_TRUE(data.points.isEmpty());
    const Data::Layer layer = data.layers.value(0);
    EXPECT_EQ(layer.name, QStringLiteral("Default"));
    EXPECT_TRUE(layer.visible);
    EXPECT_FALSE(layer.locked);
}

TEST(HolmvarenGeometryDataLayers, DeleteEmptyLayers)
{
    for (int selected : {0, 1, 2}) {
        Data data;
        data.setLayer(0, Data::Layer(QStringLiteral("Base")));
        data.setLayer(1, Data::Layer(QStringLiteral("Used")));
        data.setLayer(2, Data::Layer(QStringLiteral("Empty")));
        data.addPoint(pointOn(1), kZero);
        data.setSelectedLayer(selected);
        data.deleteEmptyLayers();
        EXPECT_EQ(data.layers.keys(), QList<int>({0, 1}));
        EXPECT_EQ(data.layers.value(0).name, QStringLiteral("Default"));
        EXPECT_EQ(data.selected_layer, selected == 2 ? 1 : selected);
    }
}

TEST(HolmvarenGeometryDataLayers, DeleteAllLayersKeepsCounters)
{
    Data data;
    data.setLayer(4, Data::Layer(QStringLiteral("Four")));
    QVector<Data::Point> hundred(100, pointOn(4));
    data.addPoints(hundred, Eigen::Vector3d(7, 8, 9), false);
    ASSERT_EQ(data.point_uid_counter, 100);
    data.name = QStringLiteral("Renamed");
    data.rendered = false;
    QSignalSpy rendered(&data, &Data::geomDataRenderedChanged);
    QSignalSpy model(&data, &Data::geomDataModelChanged);
    data.deleteAllLayers();
    EXPECT_EQ(rendered.count(), 1);
    EXPECT_EQ(model.count(), 1);
    EXPECT_TRUE(data.isEmpty());
    EXPECT_EQ(data.layers.size(), 1);
    EXPECT_EQ(data.name, QStringLiteral("CAD data"));
    EXPECT_TRUE(data.rendered);
    EXPECT_EQ(data.origin, Eigen::Vector3d(7, 8, 9));
    data.addPoint(pointOn(0), kZero);
    EXPECT_EQ(data.points[0].uid, 101);
}

TEST(HolmvarenGeometryDataLayers, SnapshotAndRevertRestoreArcs)
{
    Data data;
    data.addArcs({Data::Arc(), Data::Arc()}, Eigen::Vector3d(1, 2, 3), false);
    data.setNextPointName(QStringLiteral("N1"));
    data.name = QStringLiteral("Mine");
    const Data::Ptr snapshot = Data::clone(data);
    EXPECT_EQ(snapshot->name, QStringLiteral("CAD data"));
    EXPECT_EQ(snapshot->next_point_name, QStringLiteral("N1"));
    data.removeArcs({0, 1}, true);
    data.addArc(Data::Arc(), kZero);
    ASSERT_EQ(data.arc_uid_counter, 3);

    data.copyFrom(*snapshot);
    ASSERT_EQ(data.arcs.size(), 2);
    EXPECT_EQ(data.arcs[0].uid, 1);
    EXPECT_EQ(data.arcs[1].uid, 2);
    EXPECT_EQ(data.arc_uid_counter, 2);
    EXPECT_EQ(data.origin, Eigen::Vector3d(1, 2, 3));
    EXPECT_EQ(data.name, QStringLiteral("Mine"));
}

Data::AffineTransform affine(const Eigen::Matrix3d &a, const Eigen::Vector3d &t)
{
    Data::AffineTransform m;
    m.leftCols<3>() = a;
    m.col(3) = t;
    return m;
}

TEST(HolmvarenGeometryDataLayers, TransformIdentityChangesNothingAndEmits)
{
    Data data;
    Data::Point p = pointOn(0);
    p.location = QVector3D(1.5f, -2.25f, 3);
    data.addPoint(p, kZero);
    QSignalSpy spy(&data, &Data::geomDataModelChanged);
    data.transform(affine(Eigen::Matrix3d::Identity(), kZero));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(data.points[0].location, p.location);
    EXPECT_EQ(data.origin, kZero);
}

TEST(HolmvarenGeometryDataLayers, TranslationMovesOnlyTheOrigin)
{
    Data data;
    data.origin = Eigen::Vector3d(500000, 5100000, 250);
    Data::Line line;
    line.vertices = {Data::Vertex({1, 2, 3}), Data::Vertex({-4, 5, 6})};
    data.lines.append(line);
    const Eigen::Vector3d t(10.5, -20.25, 3);
    data.transform(affine(Eigen::Matrix3d::Identity(), t));
    EXPECT_EQ(data.origin, Eigen::Vector3d(500010.5, 5099979.75, 253));
    EXPECT_EQ(data.lines[0].vertices[0].position, QVector3D(1, 2, 3));
    EXPECT_EQ(data.lines[0].vertices[1].position, QVector3D(-4, 5, 6));
}

TEST(HolmvarenGeometryDataLayers, ScaleAndRotation)
{
    Data data;
    Data::Circle circle;
    circle.center = QVector3D(1, 1, 0);
    circle.radius = 1.5f;
    circle.extrusion_direction = QVector3D(0, 0, 2);
    data.circles.append(circle);
    Data::Arc arc;
    arc.radius = 1.0f;
    arc.start_point_angle = 0.0f;
    arc.mid_point_angle = 45.0f;
    arc.end_point_angle = 90.0f;
    arc.uid = 8;
    data.arcs.append(arc);
    Data::Arc collinear = arc;
    collinear.radius = 0.0f;
    data.arcs.append(collinear);

    data.transform(affine(2.0 * Eigen::Matrix3d::Identity(), kZero));
    EXPECT_FLOAT_EQ(data.circles[0].radius, 3.0f);
    EXPECT_EQ(data.circles[0].center, QVector3D(2, 2, 0));
    EXPECT_NEAR(data.circles[0].extrusion_direction.length(), 1.0f, 1e-6f);
    EXPECT_NEAR(data.arcs[0].radius, 2.0f, 1e-5f);
    EXPECT_NEAR(data.arcs[0].start_point_angle, 0.0f, 1e-3f);
    EXPECT_NEAR(data.arcs[0].end_point_angle, 90.0f, 1e-3f);
    EXPECT_EQ(data.arcs[0].uid, 8);
    // A degenerate arc keeps its geometry.
    EXPECT_EQ(data.arcs[1].radius, 0.0f);
    EXPECT_EQ(data.arcs[1].end_point_angle, 90.0f);

    // A quarter turn about x turns the horizontal circle upright.
    data.transform(affine(Eigen::AngleAxisd(3.141592653589793 / 2.0, Eigen::Vector3d::UnitX()).toRotationMatrix(), kZero));
    EXPECT_NEAR(std::abs(data.circles[0].extrusion_direction.y()), 1.0f, 1e-6f);
    EXPECT_NEAR(data.circles[0].radius, 3.0f, 1e-5f);
}

TEST(HolmvarenGeometryDataLayers, SingularTransformStoresNoNaN)
{
    Data data;
    Data::Circle upright;
    upright.radius = 2.0f;
    upright.extrusion_direction = QVector3D(1, 0, 0);
    data.circles.append(upright);
    Data::Arc arc;
    arc.radius = 1.0f;
    arc.extrusion_direction = QVector3D(0, 1, 0);
    data.arcs.append(arc);
    // Flattening onto the plan: the linear part has no inverse.
    data.transform(affine(Eigen::Vector3d(1, 1, 0).asDiagonal().toDenseMatrix(), kZero));
    const auto finite = [](const QVector3D &v) {
        return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z());
    };
    EXPECT_TRUE(finite(data.circles[0].extrusion_direction));
    EXPECT_TRUE(finite(data.circles[0].center));
    EXPECT_TRUE(std::isfinite(data.circles[0].radius));
    EXPECT_TRUE(finite(data.arcs[0].center));
    EXPECT_TRUE(finite(data.arcs[0].extrusion_direction));
    EXPECT_TRUE(std::isfinite(data.arcs[0].end_point_angle));
}

TEST(HolmvarenGeometryDataLayers, LocalBoundsCountVisibleLayersOnly)
{
    Data data;
    Data::Text text;
    text.position = QVector3D(100, 100, 100);
    data.texts.append(text);
    Eigen::Vector3d minimum, maximum;
    EXPECT_EQ(data.localBounds(minimum, maximum), kZero);
    EXPECT_GT(minimum.x(), maximum.x());

    Data::Layer hidden(QStringLiteral("Hidden"));
    data.setLayer(1, hidden);
    Data::Point far = pointOn(1);
    far.location = QVector3D(1000, 1000, 1000);
    data.points.append(far);
    Data::Point near = pointOn(0);
    near.location = QVector3D(-1, 0, 0);
    data.points.append(near);
    Data::Point orphan = pointOn(9);
    orphan.location = QVector3D(-50, 0, 0);
    data.points.append(orphan);
    Data::Circle circle;
    circle.center = QVector3D(2, 0, 0);
    circle.radius = 1.0f;
    data.circles.append(circle);
    const Eigen::Vector3d center = data.localBounds(minimum, maximum);
    EXPECT_EQ(minimum, Eigen::Vector3d(-1, -1, 0));
    EXPECT_EQ(maximum, Eigen::Vector3d(3, 1, 0));
    EXPECT_EQ(center, Eigen::Vector3d(1, 0, 0));
}

} // namespace
