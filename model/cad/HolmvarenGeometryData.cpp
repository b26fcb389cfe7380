#include "model/cad/HolmvarenGeometryData.h"

#include "core/NameHelpers.h"

#include <QCoreApplication>

#include <algorithm>
#include <functional>
#include <unordered_set>

namespace {

QVector3D shifted(const QVector3D &p, const Eigen::Vector3d &shift)
{
    return QVector3D(float(double(p.x()) + shift.x()), float(double(p.y()) + shift.y()),
                     float(double(p.z()) + shift.z()));
}

// Keeps the vertex uids of one polyline unique: -1 and repeated uids get fresh ones.
void numberVertices(HolmvarenGeometryData::AbstractPolyline &polyline)
{
    for (const HolmvarenGeometryData::Vertex &vertex : std::as_const(polyline.vertices))
        polyline.vertex_uid_counter = std::max(polyline.vertex_uid_counter, vertex.uid);
    std::unordered_set<qint64> seen;
    for (HolmvarenGeometryData::Vertex &vertex : polyline.vertices) {
        if (vertex.uid == -1 || !seen.insert(vertex.uid).second) {
            vertex.uid = polyline.nextVertexUid();
            seen.insert(vertex.uid);
        }
    }
}

template <class Polyline> Polyline polylineCopy(const Polyline &element, const Eigen::Vector3d &shift, int layerId)
{
    Polyline copy = element;
    copy.layer_id = layerId;
    for (HolmvarenGeometryData::Vertex &vertex : copy.vertices)
        vertex.position = shifted(vertex.position, shift);
    numberVertices(copy);
    if (copy.vertices.size() < 3)
        copy.closed = false;
    return copy;
}

} // namespace

HolmvarenGeometryData::Line::Line(HolmvarenGeometryData &data) { uid = data.nextUid<Line>(); }
HolmvarenGeometryData::Measurement::Measurement(HolmvarenGeometryData &data) { uid = data.nextUid<Measurement>(); }
HolmvarenGeometryData::Circle::Circle(HolmvarenGeometryData &data) { uid = data.nextUid<Circle>(); }
HolmvarenGeometryData::Arc::Arc(HolmvarenGeometryData &data) { uid = data.nextUid<Arc>(); }
HolmvarenGeometryData::Point::Point(HolmvarenGeometryData &data) { uid = data.nextUid<Point>(); }
HolmvarenGeometryData::Text::Text(HolmvarenGeometryData &data) { uid = data.nextUid<Text>(); }

template <> QVector<HolmvarenGeometryData::Text> &HolmvarenGeometryData::listOf() { return texts; }
template <> QVector<HolmvarenGeometryData::Line> &HolmvarenGeometryData::listOf() { return lines; }
template <> QVector<HolmvarenGeometryData::Circle> &HolmvarenGeometryData::listOf() { return circles; }
template <> QVector<HolmvarenGeometryData::Arc> &HolmvarenGeometryData::listOf() { return arcs; }
template <> QVector<HolmvarenGeometryData::Point> &HolmvarenGeometryData::listOf() { return points; }
template <> QVector<HolmvarenGeometryData::Measurement> &HolmvarenGeometryData::listOf() { return measurements; }
template <> qint64 &HolmvarenGeometryData::counterOf<HolmvarenGeometryData::Text>() { return text_uid_counter; }
template <> qint64 &HolmvarenGeometryData::counterOf<HolmvarenGeometryData::Line>() { return line_uid_counter; }
template <> qint64 &HolmvarenGeometryData::counterOf<HolmvarenGeometryData::Circle>() { return circle_uid_counter; }
template <> qint64 &HolmvarenGeometryData::counterOf<HolmvarenGeometryData::Arc>() { return arc_uid_counter; }
template <> qint64 &HolmvarenGeometryData::counterOf<HolmvarenGeometryData::Point>() { return point_uid_counter; }
template <> qint64 &HolmvarenGeometryData::counterOf<HolmvarenGeometryData::Measurement>()
{
    return measurement_uid_counter;
}

HolmvarenGeometryData::Layer::Layer(const QString &layerName) { setName(layerName); }

void HolmvarenGeometryData::Layer::setName(const QString &layerName)
{
    QString sanitised = layerName.trimmed();
    for (QChar &c : sanitised) {
        const ushort u = c.unicode();
        switch (u) {
        case 0x3C: case 0x3E: case 0x2F: case 0x5C: case 0x201C: case 0x3A: case 0x3B: case 0x3F:
        case 0x2A: case 0x7C: case 0x3D: case 0x2018: case 0x22: case 0x2C: case 0x60:
            c = QLatin1Char('_');
            break;
        default:
            if (u <= 0x1F)
                c = QLatin1Char('_');
        }
    }
    name = sanitised;
}

HolmvarenGeometryData::HolmvarenGeometryData() { initialize(); }

HolmvarenGeometryData::~HolmvarenGeometryData() = default;

void HolmvarenGeometryData::initialize()
{
    ensureDefaultLayer();
    selected_layer = 0;
    name = QStringLiteral("CAD data");
    rendered = true;
}

void HolmvarenGeometryData::ensureDefaultLayer()
{
    if (layers.contains(0))
        return;
    Layer layer(QCoreApplication::translate("HolmvarenGeometryData", "default_layer_name"));
    layer.visible = true;
    layer.locked = false;
    layers.insert(0, layer);
}

bool HolmvarenGeometryData::isEmpty() const
{
    return texts.isEmpty() && lines.isEmpty() && circles.isEmpty() && arcs.isEmpty() && points.isEmpty()
           && measurements.isEmpty();
}

template <class T> void HolmvarenGeometryData::assignMissingUids()
{
    for (T &element : listOf<T>())
        if (element.uid == -1)
            element.uid = nextUid<T>();
}

template void HolmvarenGeometryData::assignMissingUids<HolmvarenGeometryData::Line>();
template void HolmvarenGeometryData::assignMissingUids<HolmvarenGeometryData::Circle>();
template void HolmvarenGeometryData::assignMissingUids<HolmvarenGeometryData::Arc>();
template void HolmvarenGeometryData::assignMissingUids<HolmvarenGeometryData::Point>();
template void HolmvarenGeometryData::assignMissingUids<HolmvarenGeometryData::Measurement>();
template void HolmvarenGeometryData::assignMissingUids<HolmvarenGeometryData::Text>();

Eigen::Vector3d HolmvarenGeometryData::toLocal(const Eigen::Vector3d &offset)
{
    if (origin.x() == 0.0 && origin.y() == 0.0 && origin.z() == 0.0)
        origin = Eigen::Vector3d(double(float(offset.x())), double(float(offset.y())),
                                 double(float(offset.z())));
    return offset - origin;
}

HolmvarenGeometryData::Text HolmvarenGeometryData::localCopy(const Text &element, const Eigen::Vector3d &offset,
                                                             int layerId)
{
    const Eigen::Vector3d shift = toLocal(offset);
    Text copy = element;
    copy.layer_id = layerId;
    copy.position = shifted(copy.position, shift);
    copy.alignment_point = shifted(copy.alignment_point, shift);
    return copy;
}

HolmvarenGeometryData::Line HolmvarenGeometryData::localCopy(const Line &element, const Eigen::Vector3d &offset,
                                                             int layerId)
{
    return polylineCopy(element, toLocal(offset), layerId);
}

HolmvarenGeometryData::Circle HolmvarenGeometryData::localCopy(const Circle &element,
                                                               const Eigen::Vector3d &offset, int layerId)
{
    const Eigen::Vector3d shift = toLocal(offset);
    Circle copy = element;
    copy.layer_id = layerId;
    copy.center = shifted(copy.center, shift);
    return copy;
}

HolmvarenGeometryData::Arc HolmvarenGeometryData::localCopy(const Arc &element, const Eigen::Vector3d &offset,
                                                            int layerId)
{
    const Eigen::Vector3d shift = toLocal(offset);
    Arc copy = element;
    copy.layer_id = layerId;
    copy.center = shifted(copy.center, shift);
    return copy;
}

HolmvarenGeometryData::Point HolmvarenGeometryData::localCopy(const Point &element, const Eigen::Vector3d &offset,
                                                              int layerId)
{
    const Eigen::Vector3d shift = toLocal(offset);
    Point copy = element;
    copy.layer_id = layerId;
    copy.location = shifted(copy.location, shift);
    if (copy.name.isEmpty())
        copy.name = nextPointName();
    return copy;
}

HolmvarenGeometryData::Measurement HolmvarenGeometryData::localCopy(const Measurement &element,
                                                                    const Eigen::Vector3d &offset, int layerId)
{
    return polylineCopy(element, toLocal(offset), layerId);
}

template <class T> void HolmvarenGeometryData::addElements(const QVector<T> &elements, const Eigen::Vector3d &offset)
{
    QVector<T> &list = listOf<T>();
    list.reserve(list.size() + elements.size());
    for (const T &element : elements) {
        const int layerId = layers.contains(element.layer_id) ? element.layer_id : selected_layer;
        list.append(localCopy(element, offset, layerId));
        T &appended = list.last();
        const bool taken = std::any_of(list.cbegin(), list.cend() - 1,
                                       [&](const T &other) { return other.uid == appended.uid; });
        if (appended.uid == -1 || taken)
            appended.uid = nextUid<T>();
        else
            counterOf<T>() = std::max(counterOf<T>(), appended.uid);
    }
}

template <class T>
void HolmvarenGeometryData::replaceElement(int index, const T &element, const Eigen::Vector3d &offset)
{
    QVector<T> &list = listOf<T>();
    const bool valid = index >= 0 && index < list.size();
    int layerId = element.layer_id;
    if (!layers.contains(layerId) && valid)
        layerId = list.at(index).layer_id;
    T copy = localCopy(element, offset, layerId);
    if (!valid)
        return;
    const qint64 previousUid = list.at(index).uid;
    list[index] = copy;
    if (copy.uid != previousUid)
        list[index].uid = nextUid<T>();
}

template <class T> void HolmvarenGeometryData::removeElements(const std::set<int> &indices)
{
    QVector<T> &list = listOf<T>();
    for (auto it = indices.rbegin(); it != indices.rend(); ++it)
        if (*it >= 0 && *it < list.size())
            list.remove(*it);
}

#define HOL_GEOMETRY_DATA_EDITING(Kind, Plural)                                                                     \
    void HolmvarenGeometryData::add##Plural(const QVector<Kind> &elements, const Eigen::Vector3d &offset,          \
                                            bool emitChange)                                                      \
    {                                                                                                               \
        addElements(elements, offset);                                                                             \
        afterAdd<Kind>(*this);                                                                                      \
        if (emitChange)                                                                                             \
            Q_EMIT geomDataModelChanged(false);                                                                       \
    }                                                                                                               \
    void HolmvarenGeometryData::add##Kind(const Kind &element, const Eigen::Vector3d &offset)                      \
    {                                                                                                               \
        add##Plural(QVector<Kind>{element}, offset, true);                                                         \
    }                                                                                                               \
    void HolmvarenGeometryData::replace##Kind(int index, const Kind &element, const Eigen::Vector3d &offset,       \
                                              bool emitChange)                                                    \
    {                                                                                                               \
        replaceElement(index, element, offset);                                                                    \
        if (emitChange)                                                                                             \
            Q_EMIT geomDataModelChanged(false);                                                                       \
    }                                                                                                               \
    void HolmvarenGeometryData::remove##Plural(const std::set<int> &indices, bool emitChange)                      \
    {                                                                                                               \
        removeElements<Kind>(indices);                                                                             \
        if (emitChange)                                                                                             \
            Q_EMIT geomDataModelChanged(false);                                                                       \
    }                                                                                                               \
    void HolmvarenGeometryData::remove##Kind(int index, bool emitChange)                                           \
    {                                                                                                               \
        remove##Plural(std::set<int>{index}, emitChange);                                                          \
    }

namespace {

// Only a batch of points consumes the stored next point name.
template <class Kind> void afterAdd(HolmvarenGeometryData &) {}
template <> void afterAdd<HolmvarenGeometryData::Point>(HolmvarenGeometryData &data) { data.next_point_name.clear(); }

} // namespace

HOL_GEOMETRY_DATA_EDITING(Point, Points)
HOL_GEOMETRY_DATA_EDITING(Line, Lines)
HOL_GEOMETRY_DATA_EDITING(Circle, Circles)
HOL_GEOMETRY_DATA_EDITING(Arc, Arcs)
HOL_GEOMETRY_DATA_EDITING(Measurement, Measurements)

#undef HOL_GEOMETRY_DATA_EDITING

void HolmvarenGeometryData::addText(const Text &element, const Eigen::Vector3d &offset)
{
    addElements(QVector<Text>{element}, offset);
    Q_EMIT geomDataModelChanged(false);
}

void HolmvarenGeometryData::setNextPointName(const QString &pointName) { next_point_name = pointName; }

QString HolmvarenGeometryData::nextPointName() const
{
    if (!next_point_name.isEmpty())
        return next_point_name;
    QString candidate = points.isEmpty() ? QString() : points.last().name;
    do {
        candidate = incrementTrailingNumber(candidate);
    } while (containsPointName(candidate));
    return candidate;
}

bool HolmvarenGeometryData::containsPointName(const QString &pointName) const
{
    return std::any_of(points.cbegin(), points.cend(), [&](const Point &point) { return point.name == pointName; });
}

void HolmvarenGeometryData::notifyNameChanged() {}

void HolmvarenGeometryData::notifyRenderChanged() { Q_EMIT geomDataRenderedChanged(false); }
