#pragma once

#include "model/Origin.h"
#include "model/cad/HolmvarenGeometryData.h"
#include "model/cad/PolylineSegment.h"
#include "model/cad/SimplePoint.h"

#include <QEvent>
#include <QList>

#include <functional>
#include <memory>

namespace RenderUtility {

// The one CAD element being drawn or edited, as the renderers see it. To show
// another element the holder gets a new item object; whoever still shares the
// old one keeps a valid object.
class GeometryDataCurrentItem
{
public:
    virtual ~GeometryDataCurrentItem() = default;

    struct Base
    {
        virtual ~Base() = default;
        // The local frame the element copy's float coordinates are relative to.
        Origin origin;
    };

    // A snap point with the origin it is relative to, when present.
    struct PickPosition
    {
        bool present = false;
        SimplePoint position;
        Origin origin;
    };
    struct OptionalPoint
    {
        bool present = false;
        SimplePoint point;
    };

    struct LineParams
    {
        bool stored = false;
        qint32 index = -1;
        PickPosition pickPosition;
    };
    using MeasurementParams = LineParams;
    struct LineVertexParams
    {
        bool stored = false;
        qint32 index = -1;
        // Meaningful only when stored; else the last vertex of the copy is edited.
        qint32 vertexIndex = -1;
        bool followsCursor = false;
        bool useUCS = false;
    };
    // A type of its own so that a measurement vertex is told from a line vertex.
    struct MeasurementVertexParams : LineVertexParams
    {
    };
    struct CircleParams
    {
        bool stored = false;
        qint32 index = -1;
        PickPosition pickPosition;
        bool followsCursor = false;
    };
    struct ArcParams
    {
        bool stored = false;
        qint32 index = -1;
        OptionalPoint firstPoint;
        OptionalPoint secondPoint;
        PickPosition pickPosition;
        bool followsCursor = false;
    };
    struct ArcPointParams
    {
        bool stored = false;
        qint32 index = -1;
        // Degrees: the angle on the arc of the defining point being edited.
        float pointAngle = 0.0f;
        bool followsCursor = false;
    };
    struct PointParams
    {
        // A point item always stands for a stored point.
        qint32 index = -1;
        bool followsCursor = false;
    };

    // The intersect tool's first pick; the item is a preview, not a CAD element.
    struct IntersectParams
    {
        // 1 line, 2 measurement.
        int elementKind = 0;
        qint32 elementIndex = -1;
        // Relative to the item's origin.
        SimplePoint pickPoint;
    };

    template <class Element, class Params> struct Item : Base, Params
    {
        Element element;
    };

    std::shared_ptr<Base> item;
};

} // namespace RenderUtility

namespace cad {

// The controller's current-item holder: kind queries, making the item from a
// stored element, and edits applied to the copy and to the stored element.
// GUI thread only.
class CurrentItem : public RenderUtility::GeometryDataCurrentItem
{
public:
    using Data = HolmvarenGeometryData;
    using LineItem = Item<Data::Line, LineParams>;
    using LineVertexItem = Item<Data::Line, LineVertexParams>;
    using CircleItem = Item<Data::Circle, CircleParams>;
    using ArcItem = Item<Data::Arc, ArcParams>;
    using ArcPointItem = Item<Data::Arc, ArcPointParams>;
    using PointItem = Item<Data::Point, PointParams>;
    using MeasurementItem = Item<Data::Measurement, MeasurementParams>;
    using MeasurementVertexItem = Item<Data::Measurement, MeasurementVertexParams>;
    // Ignored by the queries and edits of the holder.
    using IntersectItem = Item<RenderUtility::PolylineSegment, IntersectParams>;

    // What the holder needs of the controller that owns it.
    class Owner
    {
    public:
        virtual ~Owner() = default;
        // Returns the project's CAD data, or null when there is none.
        virtual HolmvarenGeometryData *geometryData() const = 0;
        // Emits the controller's currentItemChanged().
        virtual void notifyCurrentItemChanged() = 0;
        // Hands events to the controller's state machine (empties the list).
        virtual void postSnapperEvents(QList<QEvent *> &events) = 0;
    };

    // owner must outlive this.
    explicit CurrentItem(Owner *owner) : mOwner(owner) {}

    bool isLine() const;
    bool isCircle() const;
    bool isArc() const;
    bool isPoint() const;
    bool isMeasurement() const;
    // The edited vertex: vertexIndex when stored, else the copy's last; -1 otherwise.
    qint32 lineVertexIndex() const;
    qint32 measurementVertexIndex() const;
    // 0 start, 1 mid, 2 end for a stored arc-point item; -1 otherwise.
    qint32 arcPointIndex() const;
    // The item stands for a stored element (always so for a point item).
    bool hasItem() const;
    bool followsCursor() const;

    // Each replaces the item by a stored-element item; no signal.
    void setStoredLine(const Data::Line &line, const Origin &origin, int index);
    void setStoredCircle(const Data::Circle &circle, const Origin &origin, int index, bool followsCursor);
    void setStoredCircle(const Data::Circle &circle, const Origin &origin, int index, bool followsCursor,
                         const RenderUtility::SimplePoint &position, const Origin &positionOrigin);
    void setStoredArc(const Data::Arc &arc, const Origin &origin, int index, bool followsCursor);
    void setStoredPoint(const Data::Point &point, const Origin &origin, int index, bool followsCursor);
    void setStoredMeasurement(const Data::Measurement &measurement, const Origin &origin, int index);

    // Apply action to the item's copy and, for a stored item, to the stored
    // element, then emit currentItemChanged(). The stored element is the one
    // at index when its uid matches the copy's, else the one with that uid
    // (index follows it); when there is none only the copy changes. Without
    // an item of the kind nothing happens. Actions must set values, not add
    // amounts: they run on two copies.
    void applyToLine(const std::function<void(Data::Line &)> &action);
    void applyToCircle(const std::function<void(Data::Circle &)> &action);
    void applyToArc(const std::function<void(Data::Arc &)> &action);
    void applyToPoint(const std::function<void(Data::Point &)> &action);
    void applyToMeasurement(const std::function<void(Data::Measurement &)> &action);

    // Ask the state machine to edit a point of the stored element: vertex
    // index of the line or measurement, defining point which (0 start, 1 mid,
    // 2 end) of the arc. A vertex or arc-point item first becomes the whole
    // element's item (no signal); an index out of range then asks to stop
    // point editing. Nothing is posted for an element not yet stored.
    void selectLineVertex(int index);
    void selectMeasurementVertex(int index);
    void selectArcPoint(int which);

private:
    template <class I, class E> bool applyTo(const std::function<void(E &)> &action);

    Owner *mOwner;
};

// True when the current item is a whole stored element that a move or copy
// takes: a line or measurement, or a point, circle or whole arc not following
// the cursor.
bool hasCompleteItem(const CurrentItem &current);

} // namespace cad
