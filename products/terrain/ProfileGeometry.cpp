#include "products/terrain/ProfileGeometry.h"

#include "model/HolmvarenPointCloud.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QLineF>

namespace {

Eigen::Vector2d frameOrigin(const HolmvarenProfile &profile)
{
    if (profile.points3d) {
        const Origin &o = profile.points3d->origin();
        return Eigen::Vector2d(o.x, o.y);
    }
    return profile.origin.head<2>();
}

// The definition line in the frame of the 3-D points.
std::vector<Eigen::Vector2d> shiftedDefinition(const HolmvarenProfile &profile)
{
    const Eigen::Vector2d origin = frameOrigin(profile);
    std::vector<Eigen::Vector2d> line;
    line.reserve(std::size_t(profile.definitionLine.size()));
    for (const QPointF &p : profile.definitionLine)
        line.emplace_back(p.x() - origin.x(), p.y() - origin.y());
    return line;
}

} // namespace

std::vector<Eigen::Vector3d> profilePointsToWorld(const HolmvarenProfile::Ptr &profile)
{
    const std::vector<Eigen::Vector2d> line = shiftedDefinition(*profile);
    std::vector<Eigen::Vector3d> result;
    if (line.size() >= 2) {
        std::vector<double> ends(line.size() - 1);
        double sum = 0.0;
        for (std::size_t i = 0; i + 1 < line.size(); ++i)
            ends[i] = sum += (line[i + 1] - line[i]).norm();
        for (const QPointF &p : profile->line2d) {
            const double s = p.x();
            std::size_t i = 0;
            while (i < ends.size() && !(s <= ends[i] && line[i + 1] != line[i]))
                ++i;
            if (i == ends.size())
                continue;
            const double from = i == 0 ? 0.0 : ends[i - 1];
            const Eigen::Vector2d d = line[i + 1] - line[i];
            const Eigen::Vector2d at = line[i] + d / d.norm() * (s - from);
            result.emplace_back(at.x(), at.y(), p.y());
        }
    }
    profile->line3d = result;
    return result;
}

Eigen::Vector3d profilePointToWorld(const HolmvarenProfile &profile, const QPointF &point)
{
    const Eigen::Vector2d origin = frameOrigin(profile);
    const QPolygonF &line = profile.definitionLine;
    const double s = point.x();
    QPointF at = line.isEmpty() ? QPointF() : line.last();
    if (!line.isEmpty() && s <= 0.0) {
        at = line.first();
    } else {
        double start = 0.0;
        for (int i = 0; i + 1 < line.size(); ++i) {
            const double length = QLineF(line[i], line[i + 1]).length();
            if (s <= start + length) {
                at = line[i] + (s - start) / length * (line[i + 1] - line[i]);
                break;
            }
            start += length;
        }
    }
    return Eigen::Vector3d(at.x() - origin.x(), at.y() - origin.y(), point.y());
}

std::optional<HolmvarenProfile::Annotation> annotationAtStation(const HolmvarenProfile &profile, const QPointF &point)
{
    const QVector<QPointF> &line = profile.line2d;
    std::optional<QPointF> best;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (int i = 0; i + 1 < line.size(); ++i) {
        const QPointF &a = line[i];
        const QPointF &b = line[i + 1];
        const bool spans = (a.x() <= point.x() && point.x() < b.x()) || (b.x() < point.x() && point.x() <= a.x());
        if (!spans)
            continue;
        const double t = (point.x() - a.x()) / (b.x() - a.x());
        const QPointF crossing(point.x(), a.y() + t * (b.y() - a.y()));
        const double distance = QLineF(crossing, point).length();
        if (!best || distance < bestDistance) {
            best = crossing;
            bestDistance = distance;
        }
    }
    if (!best)
        return std::nullopt;

    const auto taken = [&](const QString &name) {
        return std::any_of(profile.annotations.begin(), profile.annotations.end(),
                           [&](const HolmvarenProfile::Annotation &a) { return a.name == name; });
    };
    std::size_t k = profile.annotations.size() + 1;
    while (taken(QStringLiteral("#%1").arg(k)))
        ++k;
    HolmvarenProfile::Annotation annotation;
    annotation.name = QStringLiteral("#%1").arg(k);
    annotation.position2d = *best;
    annotation.position3d = profilePointToWorld(profile, *best);
    return annotation;
}

void insertProfileLinePoint(HolmvarenProfile::Ptr &profile, int index, double station, double height)
{
    QVector<QPointF> line = profile->line2d;
    line.insert(index + 1, QPointF(station, height));
    profile->line2d = line;
}

void removeProfileLinePointsBetween(HolmvarenProfile::Ptr &profile, int a, int b)
{
    const int lo = std::min(a, b);
    const int hi = std::max(a, b);
    if (hi - lo <= 1)
        return;
    QVector<QPointF> line = profile->line2d;
    line.remove(lo + 1, hi - lo - 1);
    profile->line2d = line;
}

bool removeProfileAnnotations(HolmvarenProfile &profile, const std::set<size_t> &indices)
{
    if (indices.empty())
        return false;
    std::vector<HolmvarenProfile::Annotation> kept;
    for (std::size_t i = 0; i < profile.annotations.size(); ++i)
        if (!indices.count(i))
            kept.push_back(profile.annotations[i]);
    profile.annotations = kept;
    return true;
}

void removeProfileLinePoints(HolmvarenProfile::Ptr &profile, QVector<int> &indices)
{
    std::sort(indices.begin(), indices.end());
    if (indices.isEmpty())
        return;
    QVector<QPointF> line = profile->line2d;
    for (auto it = indices.crbegin(); it != indices.crend(); ++it)
        line.remove(*it);
    profile->line2d = line;
}
