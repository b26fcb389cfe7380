#include "view/cad/CadEvents.h"

#include <QHash>

#include <algorithm>
#include <atomic>

namespace cad {

namespace {

std::atomic<int> liveSnapperEvents{0};

QEvent::Type newType()
{
    return static_cast<QEvent::Type>(QEvent::registerEventType());
}

template <class C> void registerHover()
{
    C::Hovered = newType();
    C::Unhovered = newType();
}
template <class C> void registerClick()
{
    registerHover<C>();
    C::Clicked = newType();
}
template <class C> void registerMiss()
{
    registerClick<C>();
    C::Missed = newType();
}
template <class C> void registerAll()
{
    registerClick<C>();
    C::DoubleClicked = newType();
    C::Missed = newType();
}
template <class C> void registerChoice()
{
    C::Chosen = newType();
    C::NothingChosen = newType();
}

void registerInOrder()
{
    SnapperEventCluster::Type = newType();
    for (int tool = 0; tool <= 12; ++tool)
        ToolSwitchEvent::ToolTypes[tool] = newType();
    ToolSwitchEvent::PlaneDefinitionStarted = newType();
    ToolSwitchEvent::PlaneDefinitionEnded = newType();
    for (int tool = 13; tool <= 20; ++tool)
        ToolSwitchEvent::ToolTypes[tool] = newType();
    CurrentLayerEvent::ItemLayerGone = newType();
    CurrentLayerEvent::CurrentLayerHidden = newType();
    CurrentLayerEvent::CurrentLayerLocked = newType();
    registerClick<CloudPointEvent>();
    registerClick<CloudPickerEvent>();
    registerHover<VolumeSurfaceEvent>();
    registerClick<TriangleAreaEvent>();
    registerClick<GeomdataCachedItemEvent>();
    registerClick<GeomdataUCSExtrusionEvent>();
    registerAll<GeomdataLineEvent>();
    registerAll<GeomdataLineMidpointEvent>();
    registerAll<GeomdataLineVertexEvent>();
    registerChoice<ProgrammaticGeomdataLineVertexEvent>();
    registerAll<GeomdataPerpendicularEvent>();
    registerMiss<GeomdataTrimEvent>();
    registerMiss<GeomdataExtendEvent>();
    registerAll<GeomdataCircleEvent>();
    registerAll<GeomdataCircleCenterEvent>();
    registerAll<GeomdataArcEvent>();
    registerAll<GeomdataArcMidpointEvent>();
    registerAll<GeomdataArcCenterEvent>();
    registerAll<GeomdataArcPointEvent>();
    registerChoice<ProgrammaticGeomdataArcPointEvent>();
    registerAll<GeomdataPointEvent>();
    registerAll<GeomdataMeasurementEvent>();
    registerAll<GeomdataMeasurementMidpointEvent>();
    registerAll<GeomdataMeasurementVertexEvent>();
    registerChoice<ProgrammaticGeomdataMeasurementVertexEvent>();
}

using Group = SnapperEventBase::Group;
using GroupTable = QHash<int, Group>;

template <class C> void addHover(GroupTable &table)
{
    table.insert(C::Hovered, Group::Hovered);
    table.insert(C::Unhovered, Group::Unhovered);
}
template <class C> void addClick(GroupTable &table)
{
    addHover<C>(table);
    table.insert(C::Clicked, Group::Clicked);
}
template <class C> void addMiss(GroupTable &table)
{
    addClick<C>(table);
    table.insert(C::Missed, Group::Missed);
}
template <class C> void addAll(GroupTable &table)
{
    addMiss<C>(table);
    table.insert(C::DoubleClicked, Group::DoubleClicked);
}

GroupTable buildGroupTable()
{
    registerEventTypes();
    GroupTable table;
    addClick<CloudPointEvent>(table);
    addClick<CloudPickerEvent>(table);
    addHover<VolumeSurfaceEvent>(table);
    addClick<TriangleAreaEvent>(table);
    addClick<GeomdataCachedItemEvent>(table);
    addClick<GeomdataUCSExtrusionEvent>(table);
    addAll<GeomdataLineEvent>(table);
    addAll<GeomdataLineMidpointEvent>(table);
    addAll<GeomdataLineVertexEvent>(table);
    addAll<GeomdataPerpendicularEvent>(table);
    addMiss<GeomdataTrimEvent>(table);
    addMiss<GeomdataExtendEvent>(table);
    addAll<GeomdataCircleEvent>(table);
    addAll<GeomdataCircleCenterEvent>(table);
    addAll<GeomdataArcEvent>(table);
    addAll<GeomdataArcMidpointEvent>(table);
    addAll<GeomdataArcCenterEvent>(table);
    addAll<GeomdataArcPointEvent>(table);
    addAll<GeomdataPointEvent>(table);
    addAll<GeomdataMeasurementEvent>(table);
    addAll<GeomdataMeasurementMidpointEvent>(table);
    addAll<GeomdataMeasurementVertexEvent>(table);
    return table;
}

} // namespace

void registerEventTypes()
{
    static const bool registered = (registerInOrder(), true);
    Q_UNUSED(registered);
}

SnapperEventBase::SnapperEventBase(QEvent::Type type, RenderUtility::SimplePoint position, Origin origin, float score,
                                   Qt::KeyboardModifiers modifiers)
    : QEvent(type), group(groupOf(type)), position(position), origin(origin), score(score), modifiers(modifiers)
{
    ++liveSnapperEvents;
}

SnapperEventBase::SnapperEventBase(const SnapperEventBase &other)
    : QEvent(other), group(other.group), position(other.position), origin(other.origin), score(other.score),
      modifiers(other.modifiers)
{
    ++liveSnapperEvents;
}

SnapperEventBase::~SnapperEventBase()
{
    --liveSnapperEvents;
}

SnapperEventBase::Group SnapperEventBase::groupOf(int type)
{
    static const GroupTable table = buildGroupTable();
    return table.value(type, Group::None);
}

int SnapperEventBase::liveCount()
{
    return liveSnapperEvents;
}

LineEventBase::~LineEventBase() = default;

SnapperEventCluster::SnapperEventCluster(QList<QEvent *> &given) : QEvent((registerEventTypes(), Type))
{
    // Walking backwards makes equal scores end up in reverse list order.
    for (int i = given.size() - 1; i >= 0; --i) {
        if (auto *snap = dynamic_cast<SnapperEventBase *>(given.at(i))) {
            events.append(snap);
            given.removeAt(i);
        }
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const SnapperEventBase *a, const SnapperEventBase *b) { return a->score < b->score; });
}

SnapperEventCluster::~SnapperEventCluster()
{
    qDeleteAll(events);
}

QEvent::Type ToolSwitchEvent::toolType(int tool)
{
    return tool >= 0 && tool < int(ToolTypes.size()) ? ToolTypes[tool] : QEvent::None;
}

} // namespace cad
