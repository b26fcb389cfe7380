#include "products/terrain/LineSegments.h"

#include "products/terrain/AutomaticLineDetection.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QPointF>

#include <opencv2/imgproc.hpp>

namespace {

QPointF segmentStart(const LineSegment &s)
{
    return {s[0], s[1]};
}

QPointF segmentEnd(const LineSegment &s)
{
    return {s[2], s[3]};
}

double length(const QPointF &v)
{
    return std::hypot(v.x(), v.y());
}

// Angle between two segments as undirected lines, in [0, pi / 2].
double lineAngle(const LineSegment &a, const LineSegment &b)
{
    double delta = std::fmod(std::abs(std::atan2(a[3] - a[1], a[2] - a[0]) - std::atan2(b[3] - b[1], b[2] - b[0])),
                             M_PI);
    return delta > M_PI / 2 ? M_PI - delta : delta;
}

double segmentGap(const LineSegment &a, const LineSegment &b)
{
    using D = AutomaticLineDetection;
    return std::min({D::pointToSegmentDistance(segmentStart(a), segmentStart(b), segmentEnd(b)),
                     D::pointToSegmentDistance(segmentEnd(a), segmentStart(b), segmentEnd(b)),
                     D::pointToSegmentDistance(segmentStart(b), segmentStart(a), segmentEnd(a)),
                     D::pointToSegmentDistance(segmentEnd(b), segmentStart(a), segmentEnd(a))});
}

LineSegment fitSegment(const std::vector<cv::Point2f> &points)
{
    cv::Vec4f line;
    cv::fitLine(points, line, cv::DIST_L2, 0, 0.01, 0.01);
    const double vx = line[0], vy = line[1], x0 = line[2], y0 = line[3];
    double lo = std::numeric_limits<double>::max();
    double hi = std::numeric_limits<double>::lowest();
    for (const cv::Point2f &p : points)
    {
        const double t = (p.x - x0) * vx + (p.y - y0) * vy;
        lo = std::min(lo, t);
        hi = std::max(hi, t);
    }
    return {x0 + lo * vx, y0 + lo * vy, x0 + hi * vx, y0 + hi * vy};
}

// One merging pass: every unmarked segment gathers the later ones within the tolerances.
std::vector<LineSegment> mergePass(const std::vector<LineSegment> &segments, double angle, double distance)
{
    std::vector<bool> marked(segments.size(), false);
    std::vector<LineSegment> merged;
    for (std::size_t i = 0; i < segments.size(); ++i)
    {
        if (marked[i])
            continue;
        marked[i] = true;
        const LineSegment &s = segments[i];
        std::vector<cv::Point2f> group{cv::Point2f(float(s[0]), float(s[1])), cv::Point2f(float(s[2]), float(s[3]))};
        for (std::size_t j = i + 1; j < segments.size(); ++j)
        {
            if (marked[j])
                continue;
            const LineSegment &t = segments[j];
            if (lineAngle(s, t) <= angle && segmentGap(s, t) <= distance)
            {
                group.emplace_back(float(t[0]), float(t[1]));
                group.emplace_back(float(t[2]), float(t[3]));
                marked[j] = true;
            }
        }
        merged.push_back(fitSegment(group));
    }
    return merged;
}

double distanceToSegment(const QPointF &e, const LineSegment &s)
{
    const QPointF a = segmentStart(s);
    const QPointF d = segmentEnd(s) - a;
    const double squared = QPointF::dotProduct(d, d);
    if (squared > 1e-12)
    {
        const double u = QPointF::dotProduct(e - a, d) / squared;
        if (u >= 0.0 && u <= 1.0)
            return length(e - (a + u * d));
    }
    return std::min(length(e - a), length(e - segmentEnd(s)));
}

} // namespace

std::vector<LineSegment> mergeLineSegments(std::vector<LineSegment> segments, double angle, double distance)
{
    while (!segments.empty())
    {
        std::vector<LineSegment> merged = mergePass(segments, angle, distance);
        const bool shrank = merged.size() < segments.size();
        segments = std::move(merged);
        if (!shrank)
            break;
    }
    return segments;
}

void joinLineCorners(std::vector<LineSegment> &segments, double angle, double distance)
{
    for (std::size_t i = 0; i < segments.size(); ++i)
        for (int endIndex = 0; endIndex < 2; ++endIndex)
            for (std::size_t j = 0; j < segments.size(); ++j)
            {
                if (j == i)
                    continue;
                LineSegment &si = segments[i];
                const LineSegment &sj = segments[j];
                const QPointF di = segmentEnd(si) - segmentStart(si);
                const QPointF dj = segmentEnd(sj) - segmentStart(sj);
                const double norms = length(di) * length(dj);
                double deviation = M_PI / 2;
                if (norms != 0.0)
                {
                    const double c = std::clamp(QPointF::dotProduct(di, dj) / norms, -1.0, 1.0);
                    deviation = std::abs(std::acos(c) - M_PI / 2);
                }
                if (deviation > angle)
                    continue;
                const QPointF e(si[2 * endIndex], si[2 * endIndex + 1]);
                if (distanceToSegment(e, sj) > distance)
                    continue;
                const double det = di.x() * dj.y() - di.y() * dj.x();
                if (std::abs(det) < 1e-10)
                    continue;
                const QPointF w = segmentStart(sj) - segmentStart(si);
                const double t = (w.x() * dj.y() - w.y() * dj.x()) / det;
                const QPointF crossing = segmentStart(si) + t * di;
                si[2 * endIndex] = crossing.x();
                si[2 * endIndex + 1] = crossing.y();
                break;
            }
}

