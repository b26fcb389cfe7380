#pragma once

#include "model/HolmvarenProfile.h"

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include <QBrush>
#include <QMap>
#include <QPen>
#include <QPolygonF>
#include <QRectF>
#include <QString>
#include <QTransform>
#include <QVector>

class CsHandler;
class HolmvarenTransverseProfile;
class QGraphicsItem;
class QGraphicsPathItem;
class QGraphicsScene;
class QGraphicsTextItem;

// Drawing of profile charts (station across, height up) into a
// QGraphicsScene, shared by the profile view and the measurement report.
// Profile space: x = station in metres, y = height in metres relative to the
// reference height; the caller's transform maps it into the scene. Nothing
// here keeps state; created items belong to the scene, the lists the caller
// passes receive non-owning pointers. Runs on the calling thread.
namespace ProfileRenderUtility {

using ProfileOffsets = QMap<HolmvarenProfile::Ptr, float>;
using ProfileGroups = QMap<int, std::vector<HolmvarenProfile::Ptr>>;

// The common layout of the charts of one drawing.
struct ChartLayout
{
    // (lower, upper) station of each drawn group; appended by the caller.
    std::vector<std::pair<double, double>> stationRanges;
    // Lowest and highest height tick relative to the reference height (metres).
    double heightMinimum = 0.0;
    double heightMaximum = 0.0;
    // Chart length (shortest definition line) of each drawn group; appended by the caller.
    QVector<double> chartLengths;
    // Station tick step (metres) of each drawn group; appended by the caller.
    std::vector<double> stationSteps;
    // Height tick step (metres).
    double heightStep = 0.0;
    // Origin height of the first profile in group order.
    float referenceHeight = 0.0f;
    ProfileOffsets heightOffsets;
    // The chart frame of each drawn profile; filled by drawProfileLines.
    QMap<HolmvarenProfile::Ptr, QRectF> profileFrames;
};

// A nice tick step over a value range and the ticks' outer range.
struct TickRange
{
    double step = 0.0;
    double lower = 0.0;
    double upper = 0.0;
};

// The step of |hi - lo| / n rounded up to 1, 2, 2.5, 5 or 10 times a power
// of ten, and [step floor(lo / step), step ceil(hi / step)]. Zero step for an
// empty or non-finite range.
TickRange niceTicks(double lo, double hi, int n);

// The station tick step (metres) of a chart of length metres shown in the
// handler's horizontal unit (7 intervals) and its station range from 0.
TickRange stationTicks(double length, const CsHandler &units);

// sorted = profiles by ascending groupId (unstable); every profile with
// section points goes into groups[groupId] in sorted order, and its offset is
// the first sorted profile's origin height minus its own.
void groupProfiles(const std::vector<HolmvarenProfile::Ptr> &profiles, std::vector<HolmvarenProfile::Ptr> &sorted,
                   ProfileGroups &groups, ProfileOffsets &offsets);

// Height range and step of the charts over every section point of profiles
// (nice ticks of the display heights with intervals intervals). Empty for no
// profiles. Equal heights get a range of one display unit above them.
ChartLayout computeChartLayout(int intervals, const std::vector<HolmvarenProfile::Ptr> &profiles,
                               const std::vector<HolmvarenProfile::Ptr> &sorted, const ProfileOffsets &offsets,
                               const CsHandler &units);

// The sum of the segment lengths of a polyline; 0 below two points.
double polylineLength(const QVector<QPointF> &line);

// The shortest definition-line length of a non-empty group (metres); the
// lengths are summed in one parallel loop.
double shortestDefinitionLength(const std::vector<HolmvarenProfile::Ptr> &group);

// True for a transverse profile; out (when given) receives the cast pointer or null.
bool asTransverseProfile(const HolmvarenProfile::Ptr &profile,
                         std::shared_ptr<HolmvarenTransverseProfile> *out = nullptr);

// transverseDistanceLeft of the group's first profile when it is transverse, else 0.
double transverseLeftDistance(const std::vector<HolmvarenProfile::Ptr> &group);

// The first rendered transverse profile from index first on whose id is id
// and whose start equals start exactly; null when none.
HolmvarenProfile::Ptr findTransverseProfile(const std::vector<HolmvarenProfile::Ptr> &sorted, std::size_t first,
                                            int id, float start);

// The vertical axis, then the baseline; returns their joint bounding rectangle.
QRectF drawAxes(QGraphicsScene *scene, const QPen &pen, const QTransform &transform, double length,
                double stationMinimum, double heightMinimum, double heightMaximum);

// Grid lines and labels from heightMinimum by heightStep below heightMaximum;
// labels show labelHeightBase + h in display units with two decimals. Returns
// the scene rectangle of the last label of labels (empty without one).
QRectF drawHeightGrid(bool reportStyle, QGraphicsScene *scene, const QPen &gridPen, const QBrush &labelBrush,
                      const QTransform &transform, double labelHeightBase, double length, double stationMinimum,
                      double heightMinimum, double heightMaximum, double heightStep, float labelSpacing,
                      float labelBaseScale, float labelTextSize, QVector<QGraphicsItem *> &labels,
                      const CsHandler &units);

// Station grid lines and labels (offsets from crossingStation), the dashed
// crossing marker labelled 0.00 when crossingStation > 0, and the end line.
// Returns the union of the tick labels' scene rectangles.
QRectF drawStationGrid(bool reportStyle, QGraphicsScene *scene, const QPen &gridPen, const QPen &markerPen,
                       const QBrush &labelBrush, double crossingStation, double length, double stationMinimum,
                       double heightMinimum, double heightMaximum, double stationStep, float labelBaseScale,
                       float labelTextSize, const QTransform &transform, QVector<QGraphicsItem *> &labels,
                       const CsHandler &units);

// A text item at the image of (x, height + gap), scaled by baseScale * textSize.
QRectF drawTitle(QGraphicsScene *scene, const QBrush &brush, const QTransform &transform, const QString &text,
                 QVector<QGraphicsTextItem *> &titles, double x, double height, double gap, float baseScale,
                 float textSize);

// One path item per profile of the group (line2d shifted by its offset), in
// the colour of its cloudId; records polygons, frames and missing offsets (0).
void drawProfileLines(QGraphicsScene *scene, const std::vector<HolmvarenProfile::Ptr> &group,
                      const QTransform &transform, ProfileOffsets &offsets,
                      QMap<HolmvarenProfile::Ptr, QPolygonF> &polygons, bool visible,
                      QVector<QGraphicsPathItem *> &lines, QMap<HolmvarenProfile::Ptr, QRectF> &frames,
                      const QRectF &frame, bool widePen);

} // namespace ProfileRenderUtility
