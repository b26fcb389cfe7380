#pragma once

#include "model/HolmvarenPointCloud.h"
#include "model/HolmvarenProfile.h"

#include <QList>
#include <QLineF>
#include <QPolygonF>

#include <vector>

namespace Approximator {
class Proxy;
}

// Vertical sections through a point cloud along a definition line drawn in
// plan: the points within a band around the line, unrolled onto it as
// (station, height), and a profile line traced through them; on request
// also transverse sections at a fixed spacing. Free operations without
// state; texts are translated in the context "ProfileCalculation". The
// profiles made are new, unparented and live in the calling thread.
namespace ProfileCalculation {

// What to calculate. Lengths in world units; left and right as seen along
// the definition line from its first vertex to its last.
struct Options
{
    // Only points of classes visible in the cloud's class map.
    bool visibleClassesOnly = false;
    // Also transverse profiles.
    bool transverse = false;
    // Spacing of the transverse profiles along the definition line; must be
    // finite and positive when transverse is set.
    float transverseDistance = 10.0f;
    // Reach of a transverse line to the left and to the right.
    float transverseLengthLeft = 50.0f;
    float transverseLengthRight = 50.0f;
    // Approximate distance between the vertices of the profile line.
    double segmentLength = 0.3;
    // Band half-width around the line (points strictly closer are used), and
    // the neighbourhood radius of the line tracing.
    double pointsDistance = 0.1;
    // The definition polyline, world plan coordinates.
    QPolygonF definitionLine;
};

// The longitudinal profile, then the transverse profiles in station order;
// empty for a definition line of fewer than two vertices. Casts proxy into
// a Main of one phase per profile ("LongitLine" first, weighted by the
// line's length over the transverse width). Throws std::invalid_argument for
// a transverse spacing that is not finite and positive (before anything
// runs), and the translated "stopped" when halted.
std::vector<HolmvarenProfile::Ptr> calculate(const HolmvarenPointCloud::Ptr &cloud, const Options &options,
                                             Approximator::Proxy &proxy);

// One profile along options.definitionLine: named "New profile", the
// cloud's origin and id, its band points, 2-D points, traced line in 2-D and
// 3-D. Without 2-D points the lines stay empty and proxy is left alone.
HolmvarenProfile::Ptr createProfile(const HolmvarenPointCloud::Ptr &cloud, const Options &options,
                                    Approximator::Proxy &proxy);

// The transverse lines, left end first: at station 0 and then every
// transverseDistance along the line (also across bends), none at or beyond
// its end. Empty when transverse is not set.
QList<QLineF> transverseLines(const Options &options);

// Stores the band points as points3d and their (station, height) as
// points2d, ascending by station, then by point index; returns points2d.
QVector<QPointF> &projectPoints(HolmvarenProfile::Ptr &profile, const HolmvarenPointCloud::Ptr &cloud,
                                const Options &options);

// The live points of cloud closer in plan than pointsDistance to a segment
// of the profile's definition line (semicircular ends), in index order, as a
// new cloud in the profile's origin.
HolmvarenPointCloud::Ptr selectPoints(const HolmvarenProfile::Ptr &profile, const HolmvarenPointCloud::Ptr &cloud,
                                      const Options &options);

} // namespace ProfileCalculation
