#include "products/report/ProfileRenderUtility.h"

#include "core/RgbColor.h"
#include "crs/CsHandler.h"
#include "model/HolmvarenPointCloud.h"
#include "model/HolmvarenTransverseProfile.h"
#include "products/report/AlignedTextItem.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QFont>
#include <QGraphicsLineItem>
#include <QGraphicsPathItem>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QLineF>
#include <QPainterPath>

namespace ProfileRenderUtility {

namespace {

// Ticks run while below the bound; the tolerance keeps a bound reached by
// rounding from getting a tick of its own.
int tickCount(double from, double to, double step)
{
    if (!(step > 0.0) || !std::isfinite(from) || !std::isfinite(to) || !(to > from))
        return 0;
    return int(std::ceil((to - from) / step - 1e-9));
}

QLineF mappedLine(const QTransform &transform, double x1, double y1, double x2, double y2)
{
    return transform.map(QLineF(x1, y1, x2, y2));
}

QString fixed2(double value)
{
    return QString::number(value, 'f', 2);
}

// Report style outlines the text with the brush; view style fills it.
void styleLabel(AlignedTextItem *label, bool reportStyle, const QBrush &brush)
{
    if (reportStyle)
        label->setPen(QPen(brush, 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    else
        label->setBrush(brush);
}

AlignedTextItem *addLabel(QGraphicsScene *scene, const QString &text, int alignment, const QPointF &position,
                          float scale, QVector<QGraphicsItem *> &labels)
{
    auto *label = new AlignedTextItem(text, alignment);
    label->setPos(position);
    label->setScale(scale);
    scene->addItem(label);
    labels.append(label);
    return label;
}

} // namespace

double polylineLength(const QVector<QPointF> &line)
{
    double length = 0.0;
    for (int i = 1; i < line.size(); ++i)
        length += QLineF(line[i - 1], line[i]).length();
    return length;
}

TickRange niceTicks(double lo, double hi, int n)
{
    TickRange range;
    const double interval = std::abs(hi - lo) / n;
    if (!(interval > 0.0) || !std::isfinite(interval))
        return range;
    const double magnitude = std::pow(10.0, std::floor(std::log10(interval)));
    double factor = 10.0;
    for (double candidate : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        if (candidate >= interval / magnitude) {
            factor = candidate;
            break;
        }
    }
    range.step = magnitude * factor;
    range.lower = range.step * std::floor(lo / range.step);
    range.upper = range.step * std::ceil(hi / range.step);
    return range;
}

TickRange stationTicks(double length, const CsHandler &units)
{
    const double f = units.horizontalUnit().factor;
    const TickRange display = niceTicks(0.0, length / f, 7);
    TickRange range;
    range.step = f * display.step;
    range.lower = 0.0;
    if (display.step > 0.0)
        range.upper = f * display.step * std::ceil((length / f) / display.step);
    return range;
}

void groupProfiles(const std::vector<HolmvarenProfile::Ptr> &profiles, std::vector<HolmvarenProfile::Ptr> &sorted,
                   ProfileGroups &groups, ProfileOffsets &offsets)
{
    sorted = profiles;
    std::sort(sorted.begin(), sorted.end(),
              [](const HolmvarenProfile::Ptr &a, const HolmvarenProfile::Ptr &b) { return a->groupId < b->groupId; });
    for (const HolmvarenProfile::Ptr &profile : sorted) {
        if (profile->points2d.isEmpty())
            continue;
        groups[profile->groupId].push_back(profile);
        offsets[profile] = float(sorted.front()->origin.z() - profile->origin.z());
    }
}

ChartLayout computeChartLayout(int intervals, const std::vector<HolmvarenProfile::Ptr> &profiles,
                               const std::vector<HolmvarenProfile::Ptr> &sorted, const ProfileOffsets &offsets,
                               const CsHandler &units)
{
    ChartLayout layout;
    if (profiles.empty() || sorted.empty())
        return layout;
    const double reference = sorted.front()->origin.z();
    double lowest = std::numeric_limits<double>::max();
    double highest = std::numeric_limits<double>::lowest();
    for (const HolmvarenProfile::Ptr &profile : profiles) {
        for (const QPointF &point : profile->points2d) {
            const double height = profile->origin.z() + point.y();
            lowest = std::min(lowest, height);
            highest = std::max(highest, height);
        }
    }
    layout.referenceHeight = float(reference);
    layout.heightOffsets = offsets;
    if (lowest > highest)
        return layout;
    double lo = units.thirdValue(lowest);
    double hi = units.thirdValue(highest);
    if (lo > hi)
        std::swap(lo, hi);
    // A flat section has no interval of its own: show one display unit above it.
    if (!(hi > lo))
        hi = lo + 1.0;
    const TickRange ticks = niceTicks(lo, hi, intervals);
    double step = 0.0;
    double lower = 0.0;
    double upper = 0.0;
    units.setThirdValue(step, ticks.step);
    units.setThirdValue(lower, ticks.lower);
    units.setThirdValue(upper, ticks.upper);
    layout.heightMinimum = std::min(lower, upper) - reference;
    layout.heightMaximum = std::max(lower, upper) - reference;
    layout.heightStep = std::abs(step);
    return layout;
}

double shortestDefinitionLength(const std::vector<HolmvarenProfile::Ptr> &group)
{
    std::vector<double> lengths(group.size(), 0.0);
    const long count = long(group.size());
#pragma omp parallel for
    for (long i = 0; i < count; ++i)
        lengths[std::size_t(i)] = polylineLength(group[std::size_t(i)]->definitionLine);
    return lengths.empty() ? 0.0 : *std::min_element(lengths.begin(), lengths.end());
}

bool asTransverseProfile(const HolmvarenProfile::Ptr &profile, std::shared_ptr<HolmvarenTransverseProfile> *out)
{
    auto transverse = std::dynamic_pointer_cast<HolmvarenTransverseProfile>(profile);
    if (out)
        *out = transverse;
    return transverse != nullptr;
}

double transverseLeftDistance(const std::vector<HolmvarenProfile::Ptr> &group)
{
    std::shared_ptr<HolmvarenTransverseProfile> transverse;
    if (!group.empty() && asTransverseProfile(group.front(), &transverse))
        return transverse->transverseDistanceLeft;
    return 0.0;
}

HolmvarenProfile::Ptr findTransverseProfile(const std::vector<HolmvarenProfile::Ptr> &sorted, std::size_t first,
                                            int id, float start)
{
    for (std::size_t i = first; i < sorted.size(); ++i) {
        if (!sorted[i]->rendered)
            continue;
        std::shared_ptr<HolmvarenTransverseProfile> transverse;
        if (asTransverseProfile(sorted[i], &transverse) && transverse->id() == id &&
            transverse->transverseDistanceStart == start)
            return sorted[i];
    }
    return nullptr;
}

QRectF drawAxes(QGraphicsScene *scene, const QPen &pen, const QTransform &transform, double length,
                double stationMinimum, double heightMinimum, double heightMaximum)
{
    QGraphicsLineItem *vertical = scene->addLine(
        mappedLine(transform, stationMinimum, heightMinimum, stationMinimum, heightMaximum), pen);
    QGraphicsLineItem *baseline =
        scene->addLine(mappedLine(transform, stationMinimum, heightMinimum, length, heightMinimum), pen);
    return vertical->boundingRect().united(baseline->boundingRect());
}

QRectF drawHeightGrid(bool reportStyle, QGraphicsScene *scene, const QPen &gridPen, const QBrush &labelBrush,
                      const QTransform &transform, double labelHeightBase, double length, double stationMinimum,
                      double heightMinimum, double heightMaximum, double heightStep, float labelSpacing,
                      float labelBaseScale, float labelTextSize, QVector<QGraphicsItem *> &labels,
                      const CsHandler &units)
{
    const int ticks = tickCount(heightMinimum, heightMaximum, heightStep);
    for (int i = 0; i < ticks; ++i) {
        const double h = heightMinimum + i * heightStep;
        scene->addLine(mappedLine(transform, stationMinimum, h, length, h), gridPen);
        const QPointF anchor = transform.map(QPointF(length, h)) + QPointF(5.0 * labelSpacing, 0.0);
        AlignedTextItem *label = addLabel(scene, fixed2(units.thirdValue(labelHeightBase + h)),
                                          Qt::AlignRight | Qt::AlignVCenter, anchor,
                                          labelBaseScale * labelTextSize, labels);
        styleLabel(label, reportStyle, labelBrush);
    }
    return labels.isEmpty() ? QRectF() : labels.last()->sceneBoundingRect();
}

QRectF drawStationGrid(bool reportStyle, QGraphicsScene *scene, const QPen &gridPen, const QPen &markerPen,
                       const QBrush &labelBrush, double crossingStation, double length, double stationMinimum,
                       double heightMinimum, double heightMaximum, double stationStep, float labelBaseScale,
                       float labelTextSize, const QTransform &transform, QVector<QGraphicsItem *> &labels,
                       const CsHandler &units)
{
    const double f = units.horizontalUnit().factor;
    const float scale = labelBaseScale * labelTextSize;
    const QPointF below(0.0, 5.0 * labelBaseScale);
    const int alignment = Qt::AlignHCenter | Qt::AlignBottom;
    bool markerPending = crossingStation > 0.0;
    QRectF result;
    const int ticks = tickCount(stationMinimum, stationMinimum + length, stationStep);
    for (int i = 0; i < ticks; ++i) {
        const double s = stationMinimum + i * stationStep;
        scene->addLine(mappedLine(transform, s, heightMinimum, s, heightMaximum), gridPen);
        if (markerPending && s - crossingStation >= 0.0) {
            const double x = stationMinimum + crossingStation;
            scene->addLine(mappedLine(transform, x, heightMinimum, x, heightMaximum), markerPen);
            AlignedTextItem *marker = addLabel(scene, fixed2(0.0 / f), alignment,
                                               transform.map(QPointF(x, heightMinimum)) + below, scale, labels);
            styleLabel(marker, reportStyle, labelBrush);
            markerPending = false;
        }
        AlignedTextItem *label = addLabel(scene, fixed2((s - crossingStation) / f), alignment,
                                          transform.map(QPointF(s, heightMinimum)) + below, scale, labels);
        styleLabel(label, reportStyle, labelBrush);
        result = result.united(label->sceneBoundingRect());
    }
    scene->addLine(mappedLine(transform, length, heightMinimum, length, heightMaximum), gridPen);
    if (crossingStation > 0.0) {
        AlignedTextItem *end = addLabel(scene, fixed2(crossingStation / f), alignment,
                                        transform.map(QPointF(length, heightMinimum)) + below, scale, labels);
        end->setBrush(labelBrush);
    }
    return result;
}

QRectF drawTitle(QGraphicsScene *scene, const QBrush &brush, const QTransform &transform, const QString &text,
                 QVector<QGraphicsTextItem *> &titles, double x, double height, double gap, float baseScale,
                 float textSize)
{
    QGraphicsTextItem *title = scene->addText(text, QFont());
    title->setPos(transform.map(QPointF(x, height + gap)));
    title->setScale(baseScale * textSize);
    title->setDefaultTextColor(brush.color());
    titles.append(title);
    return title->sceneBoundingRect();
}

void drawProfileLines(QGraphicsScene *scene, const std::vector<HolmvarenProfile::Ptr> &group,
                      const QTransform &transform, ProfileOffsets &offsets,
                      QMap<HolmvarenProfile::Ptr, QPolygonF> &polygons, bool visible,
                      QVector<QGraphicsPathItem *> &lines, QMap<HolmvarenProfile::Ptr, QRectF> &frames,
                      const QRectF &frame, bool widePen)
{
    for (const HolmvarenProfile::Ptr &profile : group) {
        const QColor colour = QColor::fromRgb(rgbToQRgb(indexedColor(std::uint32_t(profile->cloudId))));
        const QPen pen(QBrush(colour, Qt::SolidPattern), widePen ? 0.05 : 0.0, Qt::SolidLine, Qt::SquareCap,
                       Qt::BevelJoin);
        QPolygonF polygon(profile->line2d);
        // operator[] inserts 0 for a profile the offsets lack.
        polygon.translate(0.0, -double(offsets[profile]));
        polygon = transform.map(polygon);
        polygons.insert(profile, polygon);
        QPainterPath path;
        path.addPolygon(polygon);
        QGraphicsPathItem *line = scene->addPath(path, pen, Qt::NoBrush);
        line->setVisible(visible);
        line->setData(256, QVariant::fromValue(transform));
        lines.append(line);
        frames.insert(profile, frame);
    }
}

} // namespace ProfileRenderUtility
