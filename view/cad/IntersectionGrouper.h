#pragma once

#include <QEvent>
#include <QList>

class SnapperOptionsCAD;

namespace cad {

// Adds the crossing points of guide-line candidates to a candidate list while
// the snappers work in the user coordinate system. The options are borrowed
// and must outlive the grouper's use.
class IntersectionGrouper
{
public:
    explicit IntersectionGrouper(SnapperOptionsCAD *options) : options(options) {}

    // Returns events followed by one GeomdataIntersectionEvent per ordered pair
    // (e, f) of distinct crossing LineEventBase candidates. Each intersection
    // is owned by e (so by e's cluster) and made once per pair: a second call
    // on the same candidates returns the same objects.
    QList<QEvent *> addIntersections(const QList<QEvent *> &events) const;

    SnapperOptionsCAD *const options;
};

} // namespace cad
