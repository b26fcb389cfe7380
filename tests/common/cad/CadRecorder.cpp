#include "tests/common/cad/CadRecorder.h"

#include "view/cad/CadEvents.h"

#include "tests/common/cad/CadScenario.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QWheelEvent>

#include <tuple>
#include <typeinfo>
#include <utility>

namespace cadtest {

namespace {

using namespace cad;

// The snap-candidate classes a recording can hold.
struct SnapClass
{
    const char *name;
    const std::type_info &type;
    SnapperEventBase *(*make)(QEvent::Type);
};

template <class E> SnapperEventBase *makeSnap(QEvent::Type type) { return new E(type); }

#define CAD_SNAP_CLASS(E) {#E, typeid(E), &makeSnap<E>}
const SnapClass snapClasses[] = {
    CAD_SNAP_CLASS(CloudPointEvent),          CAD_SNAP_CLASS(CloudPickerEvent),
    CAD_SNAP_CLASS(TriangleAreaEvent),        CAD_SNAP_CLASS(VolumeSurfaceEvent),
    CAD_SNAP_CLASS(GeomdataPointEvent),       CAD_SNAP_CLASS(GeomdataCircleEvent),
    CAD_SNAP_CLASS(GeomdataCircleCenterEvent), CAD_SNAP_CLASS(GeomdataArcEvent),
    CAD_SNAP_CLASS(GeomdataArcMidpointEvent), CAD_SNAP_CLASS(GeomdataArcCenterEvent),
    CAD_SNAP_CLASS(GeomdataArcPointEvent),    CAD_SNAP_CLASS(GeomdataLineEvent),
    CAD_SNAP_CLASS(GeomdataLineMidpointEvent), CAD_SNAP_CLASS(GeomdataLineVertexEvent),
    CAD_SNAP_CLASS(GeomdataMeasurementEvent), CAD_SNAP_CLASS(GeomdataMeasurementMidpointEvent),
    CAD_SNAP_CLASS(GeomdataMeasurementVertexEvent),
};
#undef CAD_SNAP_CLASS

QJsonArray vector3(double x, double y, double z) { return {x, y, z}; }

QJsonObject snapToJson(const SnapperEventBase &e, const char *name)
{
    QJsonObject o{{"event", "snap"},
                  {"class", name},
                  {"type", int(e.type())},
                  {"position", vector3(e.position.position.x(), e.position.position.y(), e.position.position.z())},
                  {"origin", vector3(e.origin.x, e.origin.y, e.origin.z)},
                  {"score", double(e.score)},
                  {"modifiers", int(e.modifiers)}};
    if (const auto *element = dynamic_cast<const ElementEventBase *>(&e)) {
        o["onCurrentItem"] = element->onCurrentItem;
        o["elementIndex"] = element->elementIndex;
    }
    if (const auto *s = dynamic_cast<const SegmentEvent<GeomdataLineEventBase> *>(&e))
        o["segment"] = QJsonArray{s->segmentStart, s->segmentEnd};
    if (const auto *s = dynamic_cast<const SegmentEvent<GeomdataMeasurementEventBase> *>(&e))
        o["segment"] = QJsonArray{s->segmentStart, s->segmentEnd};
    if (const auto *v = dynamic_cast<const VertexEvent<GeomdataLineEventBase> *>(&e))
        o["vertexIndex"] = v->vertexIndex;
    if (const auto *v = dynamic_cast<const VertexEvent<GeomdataMeasurementEventBase> *>(&e))
        o["vertexIndex"] = v->vertexIndex;
    if (const auto *a = dynamic_cast<const GeomdataArcPointEvent *>(&e))
        o["pointAngle"] = double(a->pointAngle);
    return o;
}

SnapperEventBase *snapFromJson(const QJsonObject &o)
{
    SnapperEventBase *e = nullptr;
    for (const SnapClass &c : snapClasses)
        if (o["class"].toString() == QLatin1String(c.name))
            e = c.make(QEvent::Type(o["type"].toInt()));
    if (!e)
        return nullptr;
    const QJsonArray p = o["position"].toArray(), origin = o["origin"].toArray();
    e->position.position = QVector3D(float(p[0].toDouble()), float(p[1].toDouble()), float(p[2].toDouble()));
    e->origin = {origin[0].toDouble(), origin[1].toDouble(), origin[2].toDouble()};
    e->score = float(o["score"].toDouble());
    e->modifiers = Qt::KeyboardModifiers(o["modifiers"].toInt());
    if (auto *element = dynamic_cast<ElementEventBase *>(e)) {
        element->onCurrentItem = o["onCurrentItem"].toBool();
        element->elementIndex = o["elementIndex"].toInt();
    }
    const QJsonArray segment = o["segment"].toArray();
    if (auto *s = dynamic_cast<SegmentEvent<GeomdataLineEventBase> *>(e))
        std::tie(s->segmentStart, s->segmentEnd) = std::pair(segment[0].toInt(), segment[1].toInt());
    if (auto *s = dynamic_cast<SegmentEvent<GeomdataMeasurementEventBase> *>(e))
        std::tie(s->segmentStart, s->segmentEnd) = std::pair(segment[0].toInt(), segment[1].toInt());
    if (auto *v = dynamic_cast<VertexEvent<GeomdataLineEventBase> *>(e))
        v->vertexIndex = o["vertexIndex"].toInt();
    if (auto *v = dynamic_cast<VertexEvent<GeomdataMeasurementEventBase> *>(e))
        v->vertexIndex = o["vertexIndex"].toInt();
    if (auto *a = dynamic_cast<GeomdataArcPointEvent *>(e))
        a->pointAngle = float(o["pointAngle"].toDouble());
    return e;
}

} // namespace

void CadRecorder::attach(CadScenario &scenario)
{
    scenario.onPost = [this](const QList<QEvent *> &events) {
        QJsonArray row;
        for (const QEvent *e : events)
            row.append(toJson(*e));
        rows.append(QJsonObject{{"events", row}});
    };
    scenario.onSwitch = [this](cad::Controller::Tool tool) { rows.append(QJsonObject{{"switchTool", int(tool)}}); };
}

QJsonObject CadRecorder::toJson(const QEvent &event)
{
    for (const SnapClass &c : snapClasses)
        if (typeid(event) == c.type)
            return snapToJson(static_cast<const SnapperEventBase &>(event), c.name);
    if (const auto *m = dynamic_cast<const QMouseEvent *>(&event))
        return {{"event", "mouse"},        {"type", int(m->type())},       {"x", m->localPos().x()},
                {"y", m->localPos().y()},  {"button", int(m->button())},   {"buttons", int(m->buttons())},
                {"modifiers", int(m->modifiers())}};
    if (const auto *k = dynamic_cast<const QKeyEvent *>(&event))
        return {{"event", "key"},        {"type", int(k->type())}, {"key", k->key()},
                {"modifiers", int(k->modifiers())}, {"text", k->text()}};
    if (const auto *w = dynamic_cast<const QWheelEvent *>(&event))
        return {{"event", "wheel"}, {"x", w->position().x()}, {"y", w->position().y()}, {"delta", w->angleDelta().y()},
                {"modifiers", int(w->modifiers())}};
    if (const auto *r = dynamic_cast<const QResizeEvent *>(&event))
        return {{"event", "resize"}, {"width", r->size().width()}, {"height", r->size().height()},
                {"oldWidth", r->oldSize().width()}, {"oldHeight", r->oldSize().height()}};
    if (const auto *v = dynamic_cast<const ProgrammaticGeomdataLineVertexEvent *>(&event))
        return {{"event", "lineVertex"}, {"type", int(v->type())}, {"elementIndex", v->elementIndex},
                {"vertexIndex", v->vertexIndex}};
    if (const auto *v = dynamic_cast<const ProgrammaticGeomdataMeasurementVertexEvent *>(&event))
        return {{"event", "measurementVertex"}, {"type", int(v->type())}, {"elementIndex", v->elementIndex},
                {"vertexIndex", v->vertexIndex}};
    if (const auto *a = dynamic_cast<const ProgrammaticGeomdataArcPointEvent *>(&event))
        return {{"event", "arcPoint"}, {"type", int(a->type())}, {"elementIndex", a->elementIndex},
                {"pointAngle", double(a->pointAngle)}};
    return {{"event", "other"}, {"type", int(event.type())}};
}

QEvent *CadRecorder::fromJson(const QJsonObject &o)
{
    const QString kind = o["event"].toString();
    const auto type = QEvent::Type(o["type"].toInt());
    const auto modifiers = Qt::KeyboardModifiers(o["modifiers"].toInt());
    if (kind == "snap")
        return snapFromJson(o);
    if (kind == "mouse") {
        const QPointF at(o["x"].toDouble(), o["y"].toDouble());
        return new QMouseEvent(type, at, at, at, Qt::MouseButton(o["button"].toInt()),
                               Qt::MouseButtons(o["buttons"].toInt()), modifiers);
    }
    if (kind == "key")
        return new QKeyEvent(type, o["key"].toInt(), modifiers, o["text"].toString());
    if (kind == "wheel") {
        const QPointF at(o["x"].toDouble(), o["y"].toDouble());
        return new QWheelEvent(at, at, QPoint(), QPoint(0, o["delta"].toInt()), Qt::NoButton, modifiers,
                               Qt::NoScrollPhase, false);
    }
    if (kind == "resize")
        return new QResizeEvent(QSize(o["width"].toInt(), o["height"].toInt()),
                                QSize(o["oldWidth"].toInt(), o["oldHeight"].toInt()));
    if (kind == "lineVertex")
        return new ProgrammaticGeomdataLineVertexEvent(type, o["elementIndex"].toInt(), o["vertexIndex"].toInt());
    if (kind == "measurementVertex")
        return new ProgrammaticGeomdataMeasurementVertexEvent(type, o["elementIndex"].toInt(),
                                                              o["vertexIndex"].toInt());
    if (kind == "arcPoint")
        return new ProgrammaticGeomdataArcPointEvent(type, o["elementIndex"].toInt(),
                                                     float(o["pointAngle"].toDouble()));
    return nullptr;
}

void CadRecorder::replay(const QJsonArray &rows, CadScenario &scenario)
{
    for (const QJsonValue &row : rows) {
        const QJsonObject o = row.toObject();
        if (o.contains("switchTool")) {
            scenario.switchTool(cad::Controller::Tool(o["switchTool"].toInt()));
            continue;
        }
        QList<QEvent *> events;
        for (const QJsonValue &e : o["events"].toArray())
            if (QEvent *made = fromJson(e.toObject()))
                events << made;
        scenario.post(events);
    }
}

} // namespace cadtest
