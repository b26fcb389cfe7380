#pragma once

#include "model/Origin.h"
#include "model/cad/SimplePoint.h"

#include <QEvent>
#include <QList>

#include <array>
#include <limits>
#include <map>
#include <memory>

// The events of the CAD controller. Every class owns registered event types
// (static members, valid after registerEventTypes()); a snap-candidate type
// belongs to one group (hovered, unhovered, clicked, double-clicked, missed).
namespace cad {

// Registers the 128 CAD event types once, in their fixed order; later calls
// do nothing. Start-up calls it before any controller exists.
void registerEventTypes();

// The type sets of the snap-candidate classes (one set per class, CRTP).
template <class C> struct HoverTypes
{
    static inline QEvent::Type Hovered = QEvent::None;
    static inline QEvent::Type Unhovered = QEvent::None;
};
template <class C> struct ClickTypes : HoverTypes<C>
{
    static inline QEvent::Type Clicked = QEvent::None;
};
template <class C> struct MissTypes : ClickTypes<C>
{
    static inline QEvent::Type Missed = QEvent::None;
};
template <class C> struct AllTypes : ClickTypes<C>
{
    static inline QEvent::Type DoubleClicked = QEvent::None;
    static inline QEvent::Type Missed = QEvent::None;
};

// The common part of every snap candidate. score is the window depth of
// position (smaller is nearer), +inf for an event without a candidate.
class SnapperEventBase : public QEvent
{
public:
    enum class Group : int { None = 0, Hovered = 1, Unhovered = 2, Clicked = 3, DoubleClicked = 4, Missed = 5 };

    SnapperEventBase(QEvent::Type type, RenderUtility::SimplePoint position, Origin origin, float score,
                     Qt::KeyboardModifiers modifiers);
    SnapperEventBase(const SnapperEventBase &other);
    ~SnapperEventBase() override;

    // Returns the group of a registered snap-candidate type, None for any other number.
    static Group groupOf(int type);
    // Returns how many snap-candidate events exist (a leak check for tests).
    static int liveCount();

    Group group;
    RenderUtility::SimplePoint position;
    Origin origin;
    float score;
    Qt::KeyboardModifiers modifiers;
};

inline constexpr float noScore = std::numeric_limits<float>::infinity();

// Shorthand of the base-field arguments; defaults are the none values.
#define CAD_SNAP_ARGS                                                                                     \
    QEvent::Type type, RenderUtility::SimplePoint position = {}, Origin origin = {}, float score = noScore, \
        Qt::KeyboardModifiers modifiers = {}
#define CAD_SNAP_BASE(Base) Base(type, position, origin, score, modifiers)

class CloudPointEvent : public SnapperEventBase, public ClickTypes<CloudPointEvent>
{
public:
    explicit CloudPointEvent(CAD_SNAP_ARGS) : CAD_SNAP_BASE(SnapperEventBase) {}
};

class CloudPickerEvent : public SnapperEventBase, public ClickTypes<CloudPickerEvent>
{
public:
    explicit CloudPickerEvent(CAD_SNAP_ARGS) : CAD_SNAP_BASE(SnapperEventBase) {}
};

class TriangleAreaEvent : public SnapperEventBase, public ClickTypes<TriangleAreaEvent>
{
public:
    explicit TriangleAreaEvent(CAD_SNAP_ARGS) : CAD_SNAP_BASE(SnapperEventBase) {}
};

// A point on a volume surface; modifiers are always 0.
class VolumeSurfaceEvent : public SnapperEventBase, public HoverTypes<VolumeSurfaceEvent>
{
public:
    explicit VolumeSurfaceEvent(CAD_SNAP_ARGS, double firstHeight = 0.0, double secondHeight = 0.0)
        : CAD_SNAP_BASE(SnapperEventBase), firstHeight(firstHeight), secondHeight(secondHeight)
    {
    }
    double firstHeight;
    double secondHeight;
};

// A candidate on an element: onCurrentItem tells the current item from the
// CAD data; elementIndex indexes the CAD data's list of that kind (-1: none).
class ElementEventBase : public SnapperEventBase
{
public:
    ElementEventBase(CAD_SNAP_ARGS, bool onCurrentItem = false, int elementIndex = -1)
        : CAD_SNAP_BASE(SnapperEventBase), onCurrentItem(onCurrentItem), elementIndex(elementIndex)
    {
    }
    bool onCurrentItem;
    qint32 elementIndex;
};

class GeomdataPointEvent : public ElementEventBase, public AllTypes<GeomdataPointEvent>
{
public:
    using ElementEventBase::ElementEventBase;
};

class GeomdataCircleEventBase : public ElementEventBase
{
public:
    using ElementEventBase::ElementEventBase;
};
class GeomdataCircleEvent : public GeomdataCircleEventBase, public AllTypes<GeomdataCircleEvent>
{
public:
    using GeomdataCircleEventBase::GeomdataCircleEventBase;
};
class GeomdataCircleCenterEvent : public GeomdataCircleEventBase, public AllTypes<GeomdataCircleCenterEvent>
{
public:
    using GeomdataCircleEventBase::GeomdataCircleEventBase;
};

class GeomdataArcEventBase : public ElementEventBase
{
public:
    using ElementEventBase::ElementEventBase;
};
class GeomdataArcEvent : public GeomdataArcEventBase, public AllTypes<GeomdataArcEvent>
{
public:
    using GeomdataArcEventBase::GeomdataArcEventBase;
};
class GeomdataArcMidpointEvent : public GeomdataArcEventBase, public AllTypes<GeomdataArcMidpointEvent>
{
public:
    using GeomdataArcEventBase::GeomdataArcEventBase;
};
class GeomdataArcCenterEvent : public GeomdataArcEventBase, public AllTypes<GeomdataArcCenterEvent>
{
public:
    using GeomdataArcEventBase::GeomdataArcEventBase;
};
// A defining point (start, mid or end) of an arc; pointAngle in degrees.
class GeomdataArcPointEvent : public GeomdataArcEventBase, public AllTypes<GeomdataArcPointEvent>
{
public:
    explicit GeomdataArcPointEvent(CAD_SNAP_ARGS, bool onCurrentItem = false, int elementIndex = -1,
                                   float pointAngle = 0.0f)
        : GeomdataArcEventBase(type, position, origin, score, modifiers, onCurrentItem, elementIndex),
          pointAngle(pointAngle)
    {
    }
    float pointAngle;
};

// A segment candidate: segmentEnd is segmentStart + 1, or 0 for the closing
// segment of a closed element.
template <class Base> class SegmentEvent : public Base
{
public:
    explicit SegmentEvent(CAD_SNAP_ARGS, bool onCurrentItem = false, int elementIndex = -1, int segmentStart = -1,
                          int segmentEnd = -1)
        : Base(type, position, origin, score, modifiers, onCurrentItem, elementIndex), segmentStart(segmentStart),
          segmentEnd(segmentEnd)
    {
    }
    qint32 segmentStart;
    qint32 segmentEnd;
};

template <class Base> class VertexEvent : public Base
{
public:
    explicit VertexEvent(CAD_SNAP_ARGS, bool onCurrentItem = false, int elementIndex = -1, int vertexIndex = -1)
        : Base(type, position, origin, score, modifiers, onCurrentItem, elementIndex), vertexIndex(vertexIndex)
    {
    }
    qint32 vertexIndex;
};

class GeomdataLineEventBase : public ElementEventBase
{
public:
    using ElementEventBase::ElementEventBase;
};
class GeomdataLineEvent : public SegmentEvent<GeomdataLineEventBase>, public AllTypes<GeomdataLineEvent>
{
public:
    using SegmentEvent::SegmentEvent;
};
class GeomdataLineMidpointEvent : public SegmentEvent<GeomdataLineEventBase>,
                                  public AllTypes<GeomdataLineMidpointEvent>
{
public:
    using SegmentEvent::SegmentEvent;
};
class GeomdataLineVertexEvent : public VertexEvent<GeomdataLineEventBase>, public AllTypes<GeomdataLineVertexEvent>
{
public:
    using VertexEvent::VertexEvent;
};

class GeomdataMeasurementEventBase : public ElementEventBase
{
public:
    using ElementEventBase::ElementEventBase;
};
class GeomdataMeasurementEvent : public SegmentEvent<GeomdataMeasurementEventBase>,
                                 public AllTypes<GeomdataMeasurementEvent>
{
public:
    using SegmentEvent::SegmentEvent;
};
class GeomdataMeasurementMidpointEvent : public SegmentEvent<GeomdataMeasurementEventBase>,
                                         public AllTypes<GeomdataMeasurementMidpointEvent>
{
public:
    using SegmentEvent::SegmentEvent;
};
class GeomdataMeasurementVertexEvent : public VertexEvent<GeomdataMeasurementEventBase>,
                                       public AllTypes<GeomdataMeasurementVertexEvent>
{
public:
    using VertexEvent::VertexEvent;
};

// The foot of the perpendicular onto a segment; line and measurement
// perpendiculars share these types.
class GeomdataPerpendicularEvent : public SnapperEventBase, public AllTypes<GeomdataPerpendicularEvent>
{
public:
    explicit GeomdataPerpendicularEvent(CAD_SNAP_ARGS, bool onCurrentItem = false, int segmentStart = -1,
                                        int segmentEnd = -1, int elementIndex = -1)
        : CAD_SNAP_BASE(SnapperEventBase), onCurrentItem(onCurrentItem), segmentStart(segmentStart),
          segmentEnd(segmentEnd), elementIndex(elementIndex)
    {
    }
    bool onCurrentItem;
    qint32 segmentStart;
    qint32 segmentEnd;
    qint32 elementIndex;
};
class GeomdataLinePerpendicularEvent : public GeomdataPerpendicularEvent
{
public:
    using GeomdataPerpendicularEvent::GeomdataPerpendicularEvent;
};
class GeomdataMeasurementPerpendicularEvent : public GeomdataPerpendicularEvent
{
public:
    using GeomdataPerpendicularEvent::GeomdataPerpendicularEvent;
};

// A trim or extend candidate; elementKind 1 line, 2 measurement (0: none).
class GeomdataFunctionsBaseEvent : public SnapperEventBase
{
public:
    explicit GeomdataFunctionsBaseEvent(CAD_SNAP_ARGS, int elementKind = 0, int elementIndex = -1,
                                        int firstVertex = -1, int secondVertex = -1)
        : CAD_SNAP_BASE(SnapperEventBase), elementKind(elementKind), elementIndex(elementIndex),
          firstVertex(firstVertex), secondVertex(secondVertex)
    {
    }
    qint32 elementKind;
    qint32 elementIndex;
    qint32 firstVertex;
    qint32 secondVertex;
};
class GeomdataExtendEvent : public GeomdataFunctionsBaseEvent, public MissTypes<GeomdataExtendEvent>
{
public:
    using GeomdataFunctionsBaseEvent::GeomdataFunctionsBaseEvent;
};
// cutStart and cutEnd bound the piece to be removed.
class GeomdataTrimEvent : public GeomdataFunctionsBaseEvent, public MissTypes<GeomdataTrimEvent>
{
public:
    using GeomdataFunctionsBaseEvent::GeomdataFunctionsBaseEvent;
    RenderUtility::SimplePoint cutStart;
    RenderUtility::SimplePoint cutEnd;
};

class GeomdataIntersectionEvent;

// A guide line through the cursor; lineEnd equals position. The event owns
// the intersection events made with it as first source (see
// IntersectionGrouper), so they are freed with it and its cluster.
class LineEventBase : public SnapperEventBase
{
public:
    explicit LineEventBase(CAD_SNAP_ARGS, RenderUtility::SimplePoint lineStart = {})
        : CAD_SNAP_BASE(SnapperEventBase), lineStart(lineStart), lineEnd(position)
    {
    }
    ~LineEventBase() override;

    RenderUtility::SimplePoint lineStart;
    RenderUtility::SimplePoint lineEnd;

    // Intersections with this event as first source, by second source.
    mutable std::map<const LineEventBase *, std::unique_ptr<GeomdataIntersectionEvent>> intersections;
};
class GeomdataUCSExtrusionEvent : public LineEventBase, public ClickTypes<GeomdataUCSExtrusionEvent>
{
public:
    using LineEventBase::LineEventBase;
};
// cachedIndex indexes the snapper options' cached positions (-1: none).
class GeomdataCachedItemEvent : public LineEventBase, public ClickTypes<GeomdataCachedItemEvent>
{
public:
    explicit GeomdataCachedItemEvent(CAD_SNAP_ARGS, RenderUtility::SimplePoint lineStart = {},
                                     qint64 cachedIndex = -1, bool projectToPlane = true)
        : LineEventBase(type, position, origin, score, modifiers, lineStart), cachedIndex(cachedIndex),
          projectToPlane(projectToPlane)
    {
    }
    qint64 cachedIndex;
    bool projectToPlane;
};

// The crossing of two guide lines; the sources are borrowed.
class GeomdataIntersectionEvent : public SnapperEventBase
{
public:
    GeomdataIntersectionEvent(CAD_SNAP_ARGS, const LineEventBase *firstSource = nullptr,
                              const LineEventBase *secondSource = nullptr)
        : CAD_SNAP_BASE(SnapperEventBase), firstSource(firstSource), secondSource(secondSource)
    {
    }
    const LineEventBase *firstSource;
    const LineEventBase *secondSource;
};

#undef CAD_SNAP_ARGS
#undef CAD_SNAP_BASE

// All snap candidates of one mouse action, by ascending score; owns them.
class SnapperEventCluster : public QEvent
{
public:
    static inline QEvent::Type Type = QEvent::None;

    // Takes the snap-candidate events out of events (see the .cpp).
    explicit SnapperEventCluster(QList<QEvent *> &events);
    ~SnapperEventCluster() override;
    SnapperEventCluster(const SnapperEventCluster &) = delete;
    SnapperEventCluster &operator=(const SnapperEventCluster &) = delete;

    QList<SnapperEventBase *> events;
};

// A tool switch (one type per tool 0 to 20) or a plane-definition switch.
class ToolSwitchEvent : public QEvent
{
public:
    static inline std::array<QEvent::Type, 21> ToolTypes{};
    static inline QEvent::Type PlaneDefinitionStarted = QEvent::None;
    static inline QEvent::Type PlaneDefinitionEnded = QEvent::None;

    explicit ToolSwitchEvent(QEvent::Type type) : QEvent(type) {}
    // Returns the type of tool 0 to 20, None for any other value.
    static QEvent::Type toolType(int tool);
};

class CurrentLayerEvent : public QEvent
{
public:
    static inline QEvent::Type ItemLayerGone = QEvent::None;
    static inline QEvent::Type CurrentLayerHidden = QEvent::None;
    static inline QEvent::Type CurrentLayerLocked = QEvent::None;

    explicit CurrentLayerEvent(QEvent::Type type) : QEvent(type) {}
};

// Moves the edit focus to a vertex (or arc point) of the edited element;
// elementIndex -1 and the type NothingChosen when nothing is chosen.
class ProgrammaticEventBase : public QEvent
{
public:
    ProgrammaticEventBase(QEvent::Type type, int elementIndex, bool onCurrentItem = false)
        : QEvent(type), onCurrentItem(onCurrentItem), elementIndex(elementIndex)
    {
    }
    bool onCurrentItem;
    qint32 elementIndex;
};

template <class C> struct ChoiceTypes
{
    static inline QEvent::Type Chosen = QEvent::None;
    static inline QEvent::Type NothingChosen = QEvent::None;
};

class ProgrammaticGeomdataLineVertexEvent : public ProgrammaticEventBase,
                                            public ChoiceTypes<ProgrammaticGeomdataLineVertexEvent>
{
public:
    ProgrammaticGeomdataLineVertexEvent(QEvent::Type type, int elementIndex = -1, int vertexIndex = -1)
        : ProgrammaticEventBase(type, elementIndex), vertexIndex(vertexIndex)
    {
    }
    qint32 vertexIndex;
};

class ProgrammaticGeomdataMeasurementVertexEvent : public ProgrammaticEventBase,
                                                   public ChoiceTypes<ProgrammaticGeomdataMeasurementVertexEvent>
{
public:
    ProgrammaticGeomdataMeasurementVertexEvent(QEvent::Type type, int elementIndex = -1, int vertexIndex = -1)
        : ProgrammaticEventBase(type, elementIndex), vertexIndex(vertexIndex)
    {
    }
    qint32 vertexIndex;
};

class ProgrammaticGeomdataArcPointEvent : public ProgrammaticEventBase,
                                          public ChoiceTypes<ProgrammaticGeomdataArcPointEvent>
{
public:
    ProgrammaticGeomdataArcPointEvent(QEvent::Type type, int elementIndex = -1, float pointAngle = -1.0f)
        : ProgrammaticEventBase(type, elementIndex), pointAngle(pointAngle)
    {
    }
    float pointAngle;
};

} // namespace cad
