#pragma once

#include "view/cad/CadEvents.h"

#include <QList>

#include <functional>
#include <memory>
#include <vector>

// Snap-candidate factories of the CAD tests.
namespace cadtest {

inline RenderUtility::SimplePoint point(float x, float y, float z)
{
    RenderUtility::SimplePoint p;
    p.position = QVector3D(x, y, z);
    return p;
}

// A guide line from start to end (scene coordinates = origin + offsets).
template <class L>
L *guideLine(const Origin &origin, RenderUtility::SimplePoint start, RenderUtility::SimplePoint end,
             float score = 0.5f, Qt::KeyboardModifiers modifiers = {})
{
    return new L(L::Hovered, end, origin, score, modifiers, start);
}

// Makes a hovered candidate of one kind at a score.
using Maker = std::function<cad::SnapperEventBase *(float score)>;

template <class E> Maker maker()
{
    return [](float score) -> cad::SnapperEventBase * { return new E(E::Hovered, {}, {}, score); };
}

// The seventeen ranked kinds, best first.
inline std::vector<Maker> rankedKinds()
{
    using namespace cad;
    return {maker<GeomdataLineVertexEvent>(),         maker<GeomdataMeasurementVertexEvent>(),
            maker<GeomdataArcPointEvent>(),           maker<GeomdataPointEvent>(),
            maker<GeomdataCircleCenterEvent>(),       maker<GeomdataArcCenterEvent>(),
            maker<GeomdataLinePerpendicularEvent>(),  maker<GeomdataLineMidpointEvent>(),
            maker<GeomdataMeasurementMidpointEvent>(), maker<GeomdataArcMidpointEvent>(),
            maker<GeomdataLineEvent>(),               maker<GeomdataMeasurementEvent>(),
            maker<GeomdataCircleEvent>(),             maker<GeomdataArcEvent>(),
            [](float score) -> SnapperEventBase * {
                return new GeomdataIntersectionEvent(GeomdataLineEvent::Hovered, {}, {}, score);
            },
            maker<GeomdataUCSExtrusionEvent>(),       maker<GeomdataCachedItemEvent>()};
}

// Owns the events of a test list.
struct OwnedList
{
    QList<QEvent *> list;
    ~OwnedList() { qDeleteAll(list); }
    QEvent *add(QEvent *e)
    {
        list.append(e);
        return e;
    }
};

} // namespace cadtest
