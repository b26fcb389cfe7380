#pragma once

#include "model/cad/HolmvarenGeometryData.h"

#include <QVector>

#include <algorithm>

namespace cad {

// The CAD data's list of an element kind (const with const data) and its
// replacement with announcement.
template <class E> struct Stored;
template <> struct Stored<HolmvarenGeometryData::Line>
{
    using E = HolmvarenGeometryData::Line;
    template <class D> static auto &list(D &d) { return d.lines; }
    static void replace(HolmvarenGeometryData &d, int i, const E &e) { d.replaceLine(i, e, d.origin, true); }
};
template <> struct Stored<HolmvarenGeometryData::Circle>
{
    using E = HolmvarenGeometryData::Circle;
    template <class D> static auto &list(D &d) { return d.circles; }
    static void replace(HolmvarenGeometryData &d, int i, const E &e) { d.replaceCircle(i, e, d.origin, true); }
};
template <> struct Stored<HolmvarenGeometryData::Arc>
{
    using E = HolmvarenGeometryData::Arc;
    template <class D> static auto &list(D &d) { return d.arcs; }
    static void replace(HolmvarenGeometryData &d, int i, const E &e) { d.replaceArc(i, e, d.origin, true); }
};
template <> struct Stored<HolmvarenGeometryData::Point>
{
    using E = HolmvarenGeometryData::Point;
    template <class D> static auto &list(D &d) { return d.points; }
    static void replace(HolmvarenGeometryData &d, int i, const E &e) { d.replacePoint(i, e, d.origin, true); }
};
template <> struct Stored<HolmvarenGeometryData::Measurement>
{
    using E = HolmvarenGeometryData::Measurement;
    template <class D> static auto &list(D &d) { return d.measurements; }
    static void replace(HolmvarenGeometryData &d, int i, const E &e)
    {
        d.replaceMeasurement(i, e, d.origin, true);
    }
};

// Returns the index of the stored element with uid: index itself when its
// element has the uid, else the first element with it, else -1. An index
// kept by an item goes stale when a layer is removed or a snapshot reverted.
template <class E> int storedIndexOf(const QVector<E> &list, int index, qint64 uid)
{
    if (index >= 0 && index < list.size() && list.at(index).uid == uid)
        return index;
    const auto it = std::find_if(list.begin(), list.end(), [uid](const E &e) { return e.uid == uid; });
    return it == list.end() ? -1 : int(it - list.begin());
}

} // namespace cad
