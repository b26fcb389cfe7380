#include "tests/common/cad/CadScenario.h"

#include "model/HolmvarenProject.h"
#include "model/cad/HolmvarenGeometryData.h"
#include "view/cad/CadEvents.h"

#include <QAbstractState>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QState>

#include <algorithm>
#include <utility>

namespace cadtest {

namespace {

using Data = HolmvarenGeometryData;

Data::Line polyline(std::initializer_list<QVector3D> positions, int layer)
{
    Data::Line line;
    for (const QVector3D &p : positions)
        line.vertices.append(Data::Vertex(p));
    line.layer_id = layer;
    return line;
}

Data::Layer layer(const char *name, bool visible, bool locked)
{
    Data::Layer made{QString::fromLatin1(name)};
    made.visible = visible;
    made.locked = locked;
    return made;
}

void fill(Data &data)
{
    data.origin = Eigen::Vector3d(500000.0, 5000000.0, 100.0);
    data.layers.insert(0, layer("Base", true, false));
    data.layers.insert(1, layer("Locked", true, true));
    data.layers.insert(2, layer("Hidden", false, false));
    data.selected_layer = 0;
    const Eigen::Vector3d &o = data.origin;
    data.addLines({polyline({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}, 0), polyline({{20, 0, 0}, {30, 0, 0}, {30, 5, 1}}, 0),
                   polyline({{0, 20, 0}, {5, 25, 0}}, 1)},
                  o, false);
    Data::Measurement measurement;
    measurement.vertices = polyline({{0, -5, 0}, {8, -5, 0}, {8, -9, 2}}, 0).vertices;
    data.addMeasurements({measurement}, o, false);
    Data::Circle circle;
    circle.center = QVector3D(40, 40, 0);
    circle.radius = 3.0f;
    Data::Circle hidden = circle;
    hidden.center = QVector3D(-40, 40, 0);
    hidden.layer_id = 2;
    data.addCircles({circle, hidden}, o, false);
    Data::Arc arc;
    arc.center = QVector3D(60, 0, 0);
    arc.radius = 2.0f;
    arc.start_point_angle = 0.0f;
    arc.mid_point_angle = 90.0f;
    arc.end_point_angle = 180.0f;
    data.addArcs({arc}, o, false);
    Data::Point point;
    point.location = QVector3D(1, 2, 3);
    point.name = QStringLiteral("P1");
    data.addPoints({point}, o, false);
}

QString setText(const cad::ElementIndexMap &set)
{
    QStringList parts;
    for (const auto &[kind, indices] : set) {
        QStringList numbers;
        for (int i : indices)
            numbers << QString::number(i);
        parts << QStringLiteral("%1:%2").arg(kind).arg(numbers.join(','));
    }
    return parts.join(' ');
}

QString itemKind(const cad::CurrentItem &current)
{
    if (!current.item)
        return QStringLiteral("none");
    if (current.isLine())
        return QStringLiteral("line");
    if (current.isMeasurement())
        return QStringLiteral("measurement");
    if (current.isCircle())
        return QStringLiteral("circle");
    if (current.isArc())
        return QStringLiteral("arc");
    if (current.isPoint())
        return QStringLiteral("point");
    return QStringLiteral("other");
}

int depthOf(const QAbstractState *state)
{
    int depth = 0;
    for (const QObject *p = state->parent(); p; p = p->parent())
        ++depth;
    return depth;
}

} // namespace

CadScenario::CadScenario(bool started) : project(std::make_shared<HolmvarenProject>())
{
    cad::registerEventTypes();
    fill(data());
    controller = std::make_shared<cad::Controller>(project);
    log.watch(controller.get());
    log.watch(&data(), "geomDataModelChanged");
    if (started)
        settle();
}

CadScenario::~CadScenario() = default;

HolmvarenGeometryData &CadScenario::data() const { return *project->geometryData(); }

void CadScenario::hand(QList<QEvent *> events)
{
    if (onPost)
        onPost(events);
    controller->postSnapperEvents(events);
}

void CadScenario::post(QList<QEvent *> events)
{
    hand(std::move(events));
    settle();
}

void CadScenario::key(int key, Qt::KeyboardModifiers modifiers)
{
    post({new QKeyEvent(QEvent::KeyPress, key, modifiers)});
    post({new QKeyEvent(QEvent::KeyRelease, key, modifiers)});
}

void CadScenario::switchTool(cad::Controller::Tool tool)
{
    if (onSwitch)
        onSwitch(tool);
    controller->switchTool(tool);
    settle();
}

void CadScenario::settle()
{
    // The machine handles its queue in posted steps, each of which may post more.
    for (int pass = 0; pass < 4; ++pass)
        QCoreApplication::sendPostedEvents();
}

QStringList CadScenario::activeLabels() const
{
    QList<QAbstractState *> states = controller->machine.configuration().values();
    std::sort(states.begin(), states.end(), [](const QAbstractState *a, const QAbstractState *b) {
        const int da = depthOf(a), db = depthOf(b);
        return da != db ? da < db : a->objectName() < b->objectName();
    });
    QStringList labels;
    for (const QAbstractState *state : states)
        labels << state->objectName();
    return labels;
}

QString CadScenario::cadSummary() const
{
    const Data &d = data();
    return QStringLiteral("lines %1 measurements %2 points %3 circles %4 arcs %5; selection [%6]; edited [%7]; item %8")
        .arg(d.lines.size())
        .arg(d.measurements.size())
        .arg(d.points.size())
        .arg(d.circles.size())
        .arg(d.arcs.size())
        .arg(setText(controller->selection), setText(controller->editedElements), itemKind(controller->currentItem));
}

} // namespace cadtest
