#include "view/cad/Selector.h"

#include "view/cad/CadEvents.h"

#include <algorithm>
#include <limits>

namespace cad {

namespace {

template <class K> bool isKind(const QEvent *e)
{
    return dynamic_cast<const K *>(e) != nullptr;
}

using KindTest = bool (*)(const QEvent *);

// Kinds in priority order; a kind covers its subclasses.
constexpr KindTest kinds[] = {
    isKind<GeomdataLineVertexEvent>,   isKind<GeomdataMeasurementVertexEvent>,
    isKind<GeomdataArcPointEvent>,     isKind<GeomdataPointEvent>,
    isKind<GeomdataCircleCenterEvent>, isKind<GeomdataArcCenterEvent>,
    isKind<GeomdataPerpendicularEvent>, isKind<GeomdataLineMidpointEvent>,
    isKind<GeomdataMeasurementMidpointEvent>, isKind<GeomdataArcMidpointEvent>,
    isKind<GeomdataLineEvent>,         isKind<GeomdataMeasurementEvent>,
    isKind<GeomdataCircleEvent>,       isKind<GeomdataArcEvent>,
    isKind<GeomdataIntersectionEvent>, isKind<GeomdataUCSExtrusionEvent>,
    isKind<GeomdataCachedItemEvent>,
};

float depth(const QEvent *e)
{
    const auto *snap = dynamic_cast<const SnapperEventBase *>(e);
    return snap ? snap->score : std::numeric_limits<float>::infinity();
}

} // namespace

bool smartNearestLess(const QEvent *a, const QEvent *b)
{
    const bool aSnap = isKind<SnapperEventBase>(a);
    const bool bSnap = isKind<SnapperEventBase>(b);
    for (KindTest isK : kinds) {
        const bool aK = isK(a);
        const bool bK = isK(b);
        if (aK && bSnap && !bK)
            return true;
        if (bK && aSnap && !aK)
            return false;
    }
    if (isKind<CloudPickerEvent>(a) && isKind<CloudPointEvent>(b))
        return true;
    if (isKind<CloudPointEvent>(a) && isKind<CloudPickerEvent>(b))
        return false;
    return depth(a) < depth(b);
}

namespace Selector {

const QEvent *FirstT::select(const QList<QEvent *> &events) const
{
    return events.isEmpty() ? nullptr : events.first();
}

const QEvent *SortedFirstT::select(const QList<QEvent *> &events) const
{
    if (events.isEmpty())
        return nullptr;
    QList<QEvent *> sorted = events;
    std::sort(sorted.begin(), sorted.end(), less);
    return sorted.first();
}

const QEvent *SmartNearestT::select(const QList<QEvent *> &events) const
{
    const QEvent *best = nullptr;
    for (const QEvent *e : events) {
        if (!best || less(e, best))
            best = e;
    }
    return best;
}

} // namespace Selector
} // namespace cad
