#include "model/cad/HolmvarenGeometryData.h"

#include "model/cad/CadCircleGeometry.h"

#include <Eigen/Geometry>
#include <Eigen/LU>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

template <class T> void removeOnLayer(QVector<T> &list, int layerId)
{
    list.erase(std::remove_if(list.begin(), list.end(), [&](const T &element) { return element.layer_id == layerId; }),
               list.end());
}

template <class T> void collectLayerIds(const QVector<T> &list, std::set<int> &unused)
{
    for (const T &element : list)
        unused.erase(element.layer_id);
}

void extend(const Eigen::Vector3d &p, Eigen::Vector3d &minimum, Eigen::Vector3d &maximum)
{
    minimum = minimum.cwiseMin(p);
    maximum = maximum.cwiseMax(p);
}

Eigen::Vector3d toEigen(const QVector3D &v) { return Eigen::Vector3d(v.x(), v.y(), v.z()); }

} // namespace

int HolmvarenGeometryData::findLayerByName(const QString &layerName, int excludedId) const
{
    for (auto it = layers.cbegin(); it != layers.cend(); ++it)
        if (it.key() != excludedId && it.value().name == layerName)
            return it.key();
    return -1;
}

HolmvarenGeometryData::Layer HolmvarenGeometryData::uniqueLayer(const Layer &layer, int excludedId) const
{
    Layer copy = layer;
    for (int n = 1; findLayerByName(copy.name, excludedId) != -1; ++n)
        copy.setName(QStringLiteral("%1 #%2").arg(layer.name).arg(n));
    return copy;
}

int HolmvarenGeometryData::addLayer(const Layer &layer, bool select)
{
    const int id = layers.isEmpty() ? 0 : layers.lastKey() + 1;
    layers.insert(id, uniqueLayer(layer, -1));
    if (select)
        setSelectedLayer(id);
    Q_EMIT geomDataModelChanged(false);
    return id;
}

void HolmvarenGeometryData::setLayer(int id, const Layer &layer)
{
    layers.insert(id, uniqueLayer(layer, id));
    Q_EMIT geomDataModelChanged(false);
}

void HolmvarenGeometryData::setSelectedLayer(int id)
{
    if (layers.contains(id))
        selected_layer = id;
}

void HolmvarenGeometryData::removeLayer(int id)
{
    if (!layers.contains(id))
        return;
    removeOnLayer(texts, id);
    removeOnLayer(lines, id);
    removeOnLayer(circles, id);
    removeOnLayer(arcs, id);
    removeOnLayer(points, id);
    removeOnLayer(measurements, id);
    layers.remove(id);
    ensureDefaultLayer();
    reselectLayerAfterRemoval(id);
    Q_EMIT geomDataModelChanged(false);
}

void HolmvarenGeometryData::deleteEmptyLayers()
{
    std::set<int> unused;
    for (auto it = layers.cbegin(); it != layers.cend(); ++it)
        unused.insert(it.key());
    collectLayerIds(texts, unused);
    collectLayerIds(lines, unused);
    collectLayerIds(circles, unused);
    collectLayerIds(arcs, unused);
    collectLayerIds(points, unused);
    collectLayerIds(measurements, unused);
    for (int id : unused)
        layers.remove(id);
    ensureDefaultLayer();
    reselectLayerAfterRemoval(0);
    Q_EMIT geomDataModelChanged(false);
}

void HolmvarenGeometryData::deleteAllLayers()
{
    layers.clear();
    texts.clear();
    lines.clear();
    circles.clear();
    arcs.clear();
    points.clear();
    measurements.clear();
    initialize();
    Q_EMIT geomDataRenderedChanged(false);
    Q_EMIT geomDataModelChanged(false);
}

void HolmvarenGeometryData::reselectLayerAfterRemoval(int removedId)
{
    if (layers.contains(selected_layer))
        return;
    for (auto it = layers.cbegin(); it != layers.cend(); ++it) {
        selected_layer = it.key();
        if (it.key() > removedId)
            break;
    }
}

void HolmvarenGeometryData::copyFrom(const HolmvarenGeometryData &other)
{
    origin = other.origin;
    selected_layer = other.selected_layer;
    layers = other.layers;
    texts = other.texts;
    text_uid_counter = other.text_uid_counter;
    lines = other.lines;
    line_uid_counter = other.line_uid_counter;
    circles = other.circles;
    circle_uid_counter = other.circle_uid_counter;
    arcs = other.arcs;
    arc_uid_counter = other.arc_uid_counter;
    points = other.points;
    point_uid_counter = other.point_uid_counter;
    measurements = other.measurements;
    measurement_uid_counter = other.measurement_uid_counter;
    next_point_name = other.next_point_name;
    Q_EMIT geomDataModelChanged(false);
}

HolmvarenGeometryData::Ptr HolmvarenGeometryData::clone(const HolmvarenGeometryData &other)
{
    Ptr copy = std::make_shared<HolmvarenGeometryData>();
    copy->copyFrom(other);
    return copy;
}

void HolmvarenGeometryData::transform(const AffineTransform &transformation)
{
    const Eigen::Vector3d rounded(double(float(origin.x())), double(float(origin.y())),
                                  double(float(origin.z())));
    Eigen::Vector3d newOrigin = Eigen::Vector3d::Zero();
    if (rounded.x() != 0.0 || rounded.y() != 0.0 || rounded.z() != 0.0)
        newOrigin = transformation.leftCols<3>() * rounded + transformation.col(3);
    applyTransform(transformation, newOrigin);
}

void HolmvarenGeometryData::applyTransform(const AffineTransform &transformation, const Eigen::Vector3d &newOrigin)
{
    const Eigen::Vector3d oldOrigin = origin;
    origin = newOrigin;

    Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
    m.topRows<3>() = transformation;
    const Eigen::Matrix4d local = Eigen::Affine3d(Eigen::Translation3d(-newOrigin)).matrix() * m
                                  * Eigen::Affine3d(Eigen::Translation3d(oldOrigin)).matrix();
    const Eigen::Matrix4f l = local.cast<float>();
    const Eigen::Matrix4f difference = l - Eigen::Matrix4f::Identity();
    if (difference.squaredNorm() <= 1e-10f * std::min(l.squaredNorm(), 4.0f)) {
        Q_EMIT geomDataModelChanged(false);
        return;
    }

    const auto map = [&](const QVector3D &p) {
        const Eigen::Vector4f q = l * Eigen::Vector4f(p.x(), p.y(), p.z(), 1.0f);
        return QVector3D(q.x() / q.w(), q.y() / q.w(), q.z() / q.w());
    };
    const Eigen::Matrix3f block = l.topLeftCorner<3, 3>();
    // Inverse transpose for normals: the cofactor matrix divided by the determinant.
    Eigen::Matrix3f normalMap;
    normalMap.col(0) = block.col(1).cross(block.col(2));
    normalMap.col(1) = block.col(2).cross(block.col(0));
    normalMap.col(2) = block.col(0).cross(block.col(1));
    // A singular linear part keeps the cofactors alone: the directions are normalised anyway.
    const float determinant = block.determinant();
    if (determinant != 0.0f && std::isfinite(determinant))
        normalMap /= determinant;
    const double radiusScale = (transformation.leftCols<3>() * Eigen::Vector3d::UnitZ()).norm();

    for (Point &point : points)
        point.location = map(point.location);
    for (Line &line : lines)
        for (Vertex &vertex : line.vertices)
            vertex.position = map(vertex.position);
    for (Measurement &measurement : measurements)
        for (Vertex &vertex : measurement.vertices)
            vertex.position = map(vertex.position);
    for (Circle &circle : circles) {
        circle.center = map(circle.center);
        circle.radius = float(double(circle.radius) * radiusScale);
        const Eigen::Vector3f n = normalMap * Eigen::Vector3f(circle.extrusion_direction.x(),
                                                              circle.extrusion_direction.y(),
                                                              circle.extrusion_direction.z());
        const float length = n.norm();
        if (length > 0.0f && std::isfinite(length))
            circle.extrusion_direction = QVector3D(n.x() / length, n.y() / length, n.z() / length);
    }
    for (Arc &arc : arcs) {
        const std::optional<Arc> rebuilt = CadUtils::arcFromThreePoints(
            map(CadUtils::circlePointAtAngle(arc, arc.start_point_angle)),
            map(CadUtils::circlePointAtAngle(arc, arc.mid_point_angle)),
            map(CadUtils::circlePointAtAngle(arc, arc.end_point_angle)));
        if (!rebuilt)
            continue;
        arc.center = rebuilt->center;
        arc.radius = rebuilt->radius;
        arc.extrusion_direction = rebuilt->extrusion_direction;
        arc.start_point_angle = rebuilt->start_point_angle;
        arc.mid_point_angle = rebuilt->mid_point_angle;
        arc.end_point_angle = rebuilt->end_point_angle;
    }
    for (Text &text : texts) {
        text.position = map(text.position);
        text.alignment_point = map(text.alignment_point);
    }
    Q_EMIT geomDataModelChanged(false);
}

Eigen::Vector3d HolmvarenGeometryData::localBounds(Eigen::Vector3d &minimum, Eigen::Vector3d &maximum) const
{
    const double big = std::numeric_limits<double>::max();
    minimum = Eigen::Vector3d::Constant(big);
    maximum = Eigen::Vector3d::Constant(-big);
    const auto visible = [&](int layerId) { return layers.value(layerId).visible; };
    for (const Line &line : lines)
        if (visible(line.layer_id))
            for (const Vertex &vertex : line.vertices)
                extend(toEigen(vertex.position), minimum, maximum);
    for (const Measurement &measurement : measurements)
        if (visible(measurement.layer_id))
            for (const Vertex &vertex : measurement.vertices)
                extend(toEigen(vertex.position), minimum, maximum);
    for (const Point &point : points)
        if (visible(point.layer_id))
            extend(toEigen(point.location), minimum, maximum);
    Eigen::Vector3d low;
    Eigen::Vector3d high;
    for (const Circle &circle : circles)
        if (visible(circle.layer_id)) {
            CadUtils::circleBoundingBox(circle, low, high);
            extend(low, minimum, maximum);
            extend(high, minimum, maximum);
        }
    for (const Arc &arc : arcs)
        if (visible(arc.layer_id)) {
            CadUtils::arcBoundingBox(arc, low, high);
            extend(low, minimum, maximum);
            extend(high, minimum, maximum);
        }
    return (minimum + maximum) / 2.0;
}
