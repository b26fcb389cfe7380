#include "view/cad/CurrentItem.h"

#include "view/cad/CadEvents.h"
#include "view/cad/StoredElement.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace cad {

namespace {

using Data = HolmvarenGeometryData;

template <class I> const I *as(const std::shared_ptr<RenderUtility::GeometryDataCurrentItem::Base> &item)
{
    return dynamic_cast<const I *>(item.get());
}

bool anglesMatch(float a, float b)
{
    const float d = std::abs(a - b);
    return d <= 1e-5f || d * 100000.0f <= std::min(std::abs(a), std::abs(b));
}

template <class I> qint32 vertexIndexOf(const std::shared_ptr<RenderUtility::GeometryDataCurrentItem::Base> &item)
{
    const I *i = as<I>(item);
    if (!i)
        return -1;
    return i->stored ? i->vertexIndex : i->element.vertices.size() - 1;
}

// A new item standing for the stored element at index.
template <class I, class E> std::shared_ptr<I> storedItem(const E &element, const Origin &origin, int index)
{
    auto made = std::make_shared<I>();
    made->origin = origin;
    if constexpr (!std::is_base_of_v<RenderUtility::GeometryDataCurrentItem::PointParams, I>)
        made->stored = true;
    made->index = index;
    made->element = element;
    return made;
}

} // namespace

bool CurrentItem::isLine() const { return as<LineItem>(item) || as<LineVertexItem>(item); }
bool CurrentItem::isCircle() const { return as<CircleItem>(item) != nullptr; }
bool CurrentItem::isArc() const { return as<ArcItem>(item) || as<ArcPointItem>(item); }
bool CurrentItem::isPoint() const { return as<PointItem>(item) != nullptr; }
bool CurrentItem::isMeasurement() const { return as<MeasurementItem>(item) || as<MeasurementVertexItem>(item); }

qint32 CurrentItem::lineVertexIndex() const { return vertexIndexOf<LineVertexItem>(item); }
qint32 CurrentItem::measurementVertexIndex() const { return vertexIndexOf<MeasurementVertexItem>(item); }

qint32 CurrentItem::arcPointIndex() const
{
    const ArcPointItem *i = as<ArcPointItem>(item);
    if (!i || !i->stored)
        return -1;
    const float angles[] = {i->element.start_point_angle, i->element.mid_point_angle, i->element.end_point_angle};
    for (qint32 k = 0; k < 3; ++k)
        if (anglesMatch(i->pointAngle, angles[k]))
            return k;
    return -1;
}

bool CurrentItem::hasItem() const
{
    if (as<PointItem>(item))
        return true;
    if (const auto *i = as<LineItem>(item))
        return i->stored;
    if (const auto *i = as<LineVertexItem>(item))
        return i->stored;
    if (const auto *i = as<CircleItem>(item))
        return i->stored;
    if (const auto *i = as<ArcItem>(item))
        return i->stored;
    if (const auto *i = as<ArcPointItem>(item))
        return i->stored;
    if (const auto *i = as<MeasurementItem>(item))
        return i->stored;
    if (const auto *i = as<MeasurementVertexItem>(item))
        return i->stored;
    return false;
}

bool CurrentItem::followsCursor() const
{
    if (const auto *i = as<LineVertexItem>(item))
        return i->followsCursor;
    if (const auto *i = as<MeasurementVertexItem>(item))
        return i->followsCursor;
    if (const auto *i = as<CircleItem>(item))
        return i->followsCursor;
    if (const auto *i = as<ArcItem>(item))
        return i->followsCursor;
    if (const auto *i = as<ArcPointItem>(item))
        return i->followsCursor;
    if (const auto *i = as<PointItem>(item))
        return i->followsCursor;
    return false;
}

void CurrentItem::setStoredLine(const Data::Line &line, const Origin &origin, int index)
{
    item = storedItem<LineItem>(line, origin, index);
}

void CurrentItem::setStoredCircle(const Data::Circle &circle, const Origin &origin, int index, bool followsCursor)
{
    auto made = storedItem<CircleItem>(circle, origin, index);
    made->followsCursor = followsCursor;
    item = made;
}

void CurrentItem::setStoredCircle(const Data::Circle &circle, const Origin &origin, int index, bool followsCursor,
                                  const RenderUtility::SimplePoint &position, const Origin &positionOrigin)
{
    auto made = storedItem<CircleItem>(circle, origin, index);
    made->pickPosition = {true, position, positionOrigin};
    made->followsCursor = followsCursor;
    item = made;
}

void CurrentItem::setStoredArc(const Data::Arc &arc, const Origin &origin, int index, bool followsCursor)
{
    auto made = storedItem<ArcItem>(arc, origin, index);
    made->followsCursor = followsCursor;
    item = made;
}

void CurrentItem::setStoredPoint(const Data::Point &point, const Origin &origin, int index, bool followsCursor)
{
    auto made = storedItem<PointItem>(point, origin, index);
    made->followsCursor = followsCursor;
    item = made;
}

void CurrentItem::setStoredMeasurement(const Data::Measurement &measurement, const Origin &origin, int index)
{
    item = storedItem<MeasurementItem>(measurement, origin, index);
}

template <class I, class E> bool CurrentItem::applyTo(const std::function<void(E &)> &action)
{
    const std::shared_ptr<Base> kept = item; // a listener may replace the item meanwhile
    auto *i = dynamic_cast<I *>(kept.get());
    if (!i)
        return false;
    action(i->element);
    Data *data = mOwner->geometryData();
    bool stored = true;
    if constexpr (!std::is_base_of_v<PointParams, I>)
        stored = i->stored;
    if (stored && data) {
        const int at = storedIndexOf(Stored<E>::list(*data), i->index, i->element.uid);
        if (at >= 0) {
            i->index = at;
            E copy = Stored<E>::list(*data).at(at);
            action(copy);
            Stored<E>::replace(*data, at, copy);
        }
    }
    mOwner->notifyCurrentItemChanged();
    return true;
}

void CurrentItem::applyToLine(const std::function<void(Data::Line &)> &action)
{
    applyTo<LineItem>(action) || applyTo<LineVertexItem>(action);
}

void CurrentItem::applyToCircle(const std::function<void(Data::Circle &)> &action)
{
    applyTo<CircleItem>(action);
}

void CurrentItem::applyToArc(const std::function<void(Data::Arc &)> &action)
{
    applyTo<ArcItem>(action) || applyTo<ArcPointItem>(action);
}

void CurrentItem::applyToPoint(const std::function<void(Data::Point &)> &action)
{
    applyTo<PointItem>(action);
}

void CurrentItem::applyToMeasurement(const std::function<void(Data::Measurement &)> &action)
{
    applyTo<MeasurementItem>(action) || applyTo<MeasurementVertexItem>(action);
}

namespace {

// The whole-element item of a vertex or arc-point item: same origin, stored
// flag, index and element; the outline parameters zero.
template <class Outline, class RoleItem> std::shared_ptr<Outline> outlineOf(const RoleItem &point)
{
    auto made = std::make_shared<Outline>();
    made->origin = point.origin;
    made->stored = point.stored;
    made->index = point.index;
    made->element = point.element;
    return made;
}

// Converts a point item to its outline item, then posts what choose makes of
// which, or "nothing chosen" when it makes nothing after a conversion.
template <class Outline, class RoleItem, class Event, class Choose>
void selectPointOf(std::shared_ptr<RenderUtility::GeometryDataCurrentItem::Base> &item, CurrentItem::Owner *owner,
                   int which, const Choose &choose)
{
    bool replaced = false;
    if (const auto *point = as<RoleItem>(item)) {
        item = outlineOf<Outline>(*point);
        replaced = true;
    }
    const auto *outline = as<Outline>(item);
    if (!outline || !outline->stored)
        return;
    QList<QEvent *> events;
    if (QEvent *chosen = choose(*outline, which))
        events.append(chosen);
    else if (replaced)
        events.append(new Event(Event::NothingChosen));
    if (!events.isEmpty())
        owner->postSnapperEvents(events);
}

} // namespace

void CurrentItem::selectLineVertex(int index)
{
    using Event = ProgrammaticGeomdataLineVertexEvent;
    selectPointOf<LineItem, LineVertexItem, Event>(item, mOwner, index, [](const LineItem &line, int i) -> QEvent * {
        return i >= 0 && i < line.element.vertices.size() ? new Event(Event::Chosen, line.index, i) : nullptr;
    });
}

void CurrentItem::selectMeasurementVertex(int index)
{
    using Event = ProgrammaticGeomdataMeasurementVertexEvent;
    selectPointOf<MeasurementItem, MeasurementVertexItem, Event>(
        item, mOwner, index, [](const MeasurementItem &measurement, int i) -> QEvent * {
            return i >= 0 && i < measurement.element.vertices.size() ? new Event(Event::Chosen, measurement.index, i)
                                                                     : nullptr;
        });
}

void CurrentItem::selectArcPoint(int which)
{
    using Event = ProgrammaticGeomdataArcPointEvent;
    selectPointOf<ArcItem, ArcPointItem, Event>(item, mOwner, which, [](const ArcItem &arc, int w) -> QEvent * {
        const float angles[] = {arc.element.start_point_angle, arc.element.mid_point_angle,
                                arc.element.end_point_angle};
        return unsigned(w) <= 2u ? new Event(Event::Chosen, arc.index, angles[w]) : nullptr;
    });
}

bool hasCompleteItem(const CurrentItem &current)
{
    if (!current.hasItem())
        return false;
    using C = CurrentItem;
    const auto *base = current.item.get();
    if (dynamic_cast<const C::LineItem *>(base) || dynamic_cast<const C::MeasurementItem *>(base))
        return true;
    if (dynamic_cast<const C::PointItem *>(base) || dynamic_cast<const C::CircleItem *>(base)
        || dynamic_cast<const C::ArcItem *>(base))
        return !current.followsCursor();
    return false;
}

} // namespace cad
