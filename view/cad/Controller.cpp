#include "view/cad/Controller.h"

#include "model/HolmvarenProject.h"
#include "model/cad/CadCircleGeometry.h"
#include "model/cad/HolmvarenGeometryData.h"
#include "view/cad/CadEvents.h"
#include "view/cad/FilterSelector.h"
#include "view/cad/StoredElement.h"

#include <algorithm>

namespace cad {

namespace {

using Data = HolmvarenGeometryData;

// point (relative to from) re-expressed relative to to, in float.
RenderUtility::SimplePoint relativeTo(const QVector3D &point, const Origin &from, const Origin &to)
{
    RenderUtility::SimplePoint p;
    p.position = QVector3D(float(double(point.x()) + (from.x - to.x)), float(double(point.y()) + (from.y - to.y)),
                           float(double(point.z()) + (from.z - to.z)));
    return p;
}

Eigen::Vector3d absolute(const RenderUtility::SimplePoint &p, const Origin &o)
{
    return {o.x + double(p.position.x()), o.y + double(p.position.y()), o.z + double(p.position.z())};
}

// The stored element an item copy stands for (found by uid when its index is
// stale), else the copy itself.
template <class E> const E &storedOrCopy(const Data *data, int index, const E &copy)
{
    if (!data)
        return copy;
    const QVector<E> &list = Stored<E>::list(*data);
    const int at = storedIndexOf(list, index, copy.uid);
    return at < 0 ? copy : list.at(at);
}

template <class I> const I *itemAs(const CurrentItem &current) { return dynamic_cast<const I *>(current.item.get()); }

template <class Item> RenderUtility::SimplePoint storedVertex(const Data *data, const Item &item, const Origin &o)
{
    const auto &element = storedOrCopy(data, item.index, item.element);
    const int vertex = item.stored ? item.vertexIndex : item.element.vertices.size() - 1;
    if (vertex < 0 || vertex >= element.vertices.size())
        return {};
    return relativeTo(element.vertices.at(vertex).position, item.origin, o);
}

} // namespace

Controller::Controller(std::shared_ptr<HolmvarenProject> const &project)
    : currentItem(&mLink), toolProperties(&mLink),
      editBackup(&project->geometryData(), &currentItem, &selection, &moveBasePoint), project(project)
{
    for (int mode : {4, 2, 0, 5})
        if (!hasSnapMode(mode))
            snapModes.push_back(mode);
    initStateMachine();
}

Controller::~Controller() = default;

std::shared_ptr<HolmvarenGeometryData> Controller::geometryData() const { return project->geometryData(); }

bool Controller::isRightToLeftSelectArea() const
{
    return mSelectArea.isValid() && mSelectArea.left() < selectAnchor.x();
}

bool Controller::hasSnapMode(int const &mode) const
{
    return std::find(snapModes.begin(), snapModes.end(), mode) != snapModes.end();
}

void Controller::setBaseCursor(QCursor const &cursor)
{
    baseCursor = cursor;
    emit baseCursorChanged(baseCursor);
}

void Controller::setSnapByModes(bool enable)
{
    snapByModes = enable;
    emit snapByModesChanged(enable);
}

void Controller::setInterpolateSnapperRadius(double radius)
{
    interpolateSnapperRadius = radius;
    emit interpolateSnapperRadiusChanged(radius);
}

void Controller::setLineInfoOptions(bool distance2D, bool distance3D, bool slope, bool height, bool totalDistance2D,
                                    bool totalDistance3D)
{
    mLineInfoDistance2D = distance2D;
    mLineInfoDistance3D = distance3D;
    mLineInfoSlope = slope;
    mLineInfoHeight = height;
    mLineInfoTotalDistance2D = totalDistance2D;
    mLineInfoTotalDistance3D = totalDistance3D;
    emit currentItemChanged();
}

void Controller::setSnapMode(int const &mode, bool on)
{
    const auto found = std::find(snapModes.begin(), snapModes.end(), mode);
    if (on && found == snapModes.end())
        snapModes.push_back(mode);
    else if (!on && found != snapModes.end())
        snapModes.erase(found);
    emit currentSnapModeChanged(snapModes);
}

void Controller::setCloudSnapperMode(int mode)
{
    cloudSnapperMode = mode;
    if (!(toolProperties.isEditTool() && !currentItem.item))
        enableCloudSnappers(mode);
}

void Controller::enableCloudSnappers(int mode)
{
    emit cloudPointSnapperEnableChanged(mode == 2);
    emit interpolateSnapperEnableChanged(mode == 1);
}

void Controller::enableFunctionSnappers(Snappers::Functions function) { emit functionSnappersEnableChanged(function); }

void Controller::beginSelectArea(QPointF p)
{
    selectAnchor = QPoint(qRound(p.x()), qRound(p.y()));
    mSelectArea = QRect(selectAnchor, selectAnchor);
    emit selectAreaChanged();
}

void Controller::updateSelectArea(QPointF p)
{
    const QPoint q(int(p.x()), int(p.y()));
    mSelectArea = QRect(QPoint(std::min(q.x(), selectAnchor.x()), std::min(q.y(), selectAnchor.y())),
                        QPoint(std::max(q.x(), selectAnchor.x()), std::max(q.y(), selectAnchor.y())));
    emit selectAreaChanged();
}

void Controller::clearSelectArea()
{
    selectAnchor = QPoint(0, 0);
    mSelectArea = QRect();
    emit selectAreaChanged();
}

void Controller::setMoveBasePoint(RenderUtility::SimplePoint p, Origin o) { moveBasePoint = absolute(p, o); }

void Controller::setMoveTarget(RenderUtility::SimplePoint p, Origin o) { moveVector = absolute(p, o) - moveBasePoint; }

RenderUtility::SimplePoint Controller::storedCircleCentre(const CurrentItem::CircleItem &item, const Origin &o) const
{
    return relativeTo(storedOrCopy(geometryData().get(), item.index, item.element).center, item.origin, o);
}

RenderUtility::SimplePoint Controller::storedArcCentre(const CurrentItem::ArcItem &item, const Origin &o) const
{
    return relativeTo(storedOrCopy(geometryData().get(), item.index, item.element).center, item.origin, o);
}

RenderUtility::SimplePoint Controller::storedArcPoint(const CurrentItem::ArcPointItem &item, const Origin &o) const
{
    const Data::Arc &arc = storedOrCopy(geometryData().get(), item.index, item.element);
    return relativeTo(CadUtils::circlePointAtAngle(arc, item.pointAngle), item.origin, o);
}

RenderUtility::SimplePoint Controller::storedPointLocation(const CurrentItem::PointItem &item, const Origin &o) const
{
    return relativeTo(storedOrCopy(geometryData().get(), item.index, item.element).location, item.origin, o);
}

RenderUtility::SimplePoint Controller::storedLineVertex(const CurrentItem::LineVertexItem &item, const Origin &o) const
{
    return storedVertex(geometryData().get(), item, o);
}

RenderUtility::SimplePoint Controller::storedMeasurementVertex(const CurrentItem::MeasurementVertexItem &item,
                                                               const Origin &o) const
{
    return storedVertex(geometryData().get(), item, o);
}

void Controller::switchTool(Tool tool)
{
    if (tool < NoTool || tool > Break)
        return;
    const int active = toolProperties.tool();
    if ((tool == Move || tool == Copy || tool == Join || tool == Explode) && active != Move && active != Copy)
        editBackup.capture();
    auto *event = new ToolSwitchEvent(ToolSwitchEvent::toolType(tool));
    toolProperties.setTool(tool);
    if (machine.isRunning())
        machine.postEvent(event);
    else
        delete event;
    emit toolSwitched(tool);
}

void Controller::postSnapperEvents(QList<QEvent *> &events)
{
    if (!machine.isRunning()) {
        qDeleteAll(events);
        events.clear();
        return;
    }
    machine.postEvent(new SnapperEventCluster(events));
    for (QEvent *event : events)
        machine.postEvent(event);
    events.clear();
}

void Controller::recordEditedElement()
{
    using C = CurrentItem;
    // Whole-element and vertex roles record their stored element; a new one leaves the set alone.
    const auto record = [this](int kind, const auto *role) {
        if (role->stored)
            selectOnlyElement(editedElements, kind, role->index);
    };
    if (const auto *line = itemAs<C::LineItem>(currentItem))
        record(1, line);
    else if (const auto *lineVertex = itemAs<C::LineVertexItem>(currentItem))
        record(1, lineVertex);
    else if (const auto *circle = itemAs<C::CircleItem>(currentItem))
        record(4, circle);
    else if (const auto *arc = itemAs<C::ArcItem>(currentItem))
        record(5, arc);
    else if (const auto *measurement = itemAs<C::MeasurementItem>(currentItem))
        record(2, measurement);
    else if (const auto *measurementVertex = itemAs<C::MeasurementVertexItem>(currentItem))
        record(2, measurementVertex);
    else if (const auto *point = itemAs<C::PointItem>(currentItem))
        selectOnlyElement(editedElements, 3, point->index);
    else
        editedElements.clear(); // no item, an arc point or another role
}

void Controller::clearSelection()
{
    selection.clear();
    emit selectedItemsChanged();
}

void Controller::confirmSelectArea(bool add)
{
    if (!add)
        clearSelection();
    emit selectAreaConfirmed(add);
    clearSelectArea();
}

void Controller::cancelSelection()
{
    clearSelection();
    clearSelectArea();
}

HolmvarenGeometryData *Controller::Link::geometryData() const { return controller->geometryData().get(); }

void Controller::Link::notifyCurrentItemChanged() { emit controller->currentItemChanged(); }

void Controller::Link::notifyCurrentToolChanged() { emit controller->currentToolChanged(); }

void Controller::Link::postSnapperEvents(QList<QEvent *> &events) { controller->postSnapperEvents(events); }

} // namespace cad
