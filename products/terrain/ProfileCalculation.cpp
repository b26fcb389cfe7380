#include "products/terrain/ProfileCalculation.h"

#include "core/Approximator.h"
#include "model/HolmvarenTransverseProfile.h"
#include "model/PointFilters.h"
#include "products/terrain/ProfileGeometry.h"
#include "products/terrain/ProfileTraceIndex.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <tuple>

#include <QCoreApplication>
#include <QtGlobal>

namespace ProfileCalculation {

namespace {

// Below this many points a loop stays on the calling thread.
constexpr std::size_t ParallelMinimum = 20000;

QString tr(const char *key)
{
    return QCoreApplication::translate("ProfileCalculation", key);
}

bool degenerate(double squaredLength)
{
    return qFuzzyCompare(squaredLength + 1.0, 1.0);
}

double polylineLength(const QPolygonF &line)
{
    double length = 0.0;
    for (int i = 0; i + 1 < line.size(); ++i)
        length += QLineF(line[i], line[i + 1]).length();
    return length;
}

double squaredNorm(const QPointF &p)
{
    return QPointF::dotProduct(p, p);
}

// Squared plan distance of p to the segment (a, b): to its foot when that
// lies on the segment, else to the nearer end. Squared, as this runs for
// every point of the cloud and every segment.
double squaredSegmentDistance(const QPointF &p, const QPointF &a, const QPointF &b)
{
    const QPointF d = b - a;
    const double squaredLength = squaredNorm(d);
    if (!degenerate(squaredLength)) {
        const double t = QPointF::dotProduct(d, p - a) / squaredLength;
        if (t >= 0.0 && t <= 1.0)
            return squaredNorm(p - (a + t * d));
    }
    return std::min(squaredNorm(p - a), squaredNorm(p - b));
}

// A station of the projection: the point index breaks ties of the sort.
struct Projected
{
    double station;
    double height;
    std::size_t index;
};

} // namespace

QList<QLineF> transverseLines(const Options &options)
{
    QList<QLineF> lines;
    const QPolygonF &line = options.definitionLine;
    if (!options.transverse || line.size() < 2)
        return lines;
    for (double s = 0.0;; s += double(options.transverseDistance)) {
        double start = 0.0;
        int segment = -1;
        for (int i = 0; i + 1 < line.size(); ++i) {
            const double length = QLineF(line[i], line[i + 1]).length();
            if (start <= s && s < start + length) {
                segment = i;
                break;
            }
            start += length;
        }
        if (segment < 0)
            break;
        const QLineF along(line[segment], line[segment + 1]);
        const QPointF u = (along.p2() - along.p1()) / along.length();
        const QPointF p = along.p1() + (s - start) * u;
        const QPointF right(u.y(), -u.x());
        lines.append(QLineF(p - double(options.transverseLengthLeft) * right,
                            p + double(options.transverseLengthRight) * right));
    }
    return lines;
}

HolmvarenPointCloud::Ptr selectPoints(const HolmvarenProfile::Ptr &profile, const HolmvarenPointCloud::Ptr &cloud,
                                      const Options &options)
{
    auto selected = std::make_shared<HolmvarenPointCloud>();
    selected->setOrigin(Origin{profile->origin.x(), profile->origin.y(), profile->origin.z()});
    selected->resetHistory();

    QPolygonF line = profile->definitionLine;
    line.translate(-profile->origin.x(), -profile->origin.y());
    const PointClassPredicate predicate = PointClassPredicate::fromVisibleClasses(*cloud);
    const double band = options.pointsDistance * options.pointsDistance;
    const std::size_t count = cloud->pointCount();
    // Flags per point instead of a shared set: the indices come out ascending
    // whatever the thread count.
    std::vector<char> inBand(count, 0);
#pragma omp parallel for schedule(static) if (count > ParallelMinimum)
    for (std::int64_t n = 0; n < std::int64_t(count); ++n) {
        const PointXYZRGBL &point = cloud->point(std::size_t(n));
        if (options.visibleClassesOnly && !predicate(point))
            continue;
        const QPointF p(point.x, point.y);
        for (int i = 0; i + 1 < line.size(); ++i)
            if (squaredSegmentDistance(p, line[i], line[i + 1]) < band) {
                inBand[std::size_t(n)] = 1;
                break;
            }
    }
    auto indices = std::make_shared<HolmvarenCloud::IndexList>();
    for (std::size_t n = 0; n < count; ++n)
        if (inBand[n])
            indices->push_back(n);
    if (!indices->empty())
        selected->append(cloud, true, indices);
    return selected;
}

QVector<QPointF> &projectPoints(HolmvarenProfile::Ptr &profile, const HolmvarenPointCloud::Ptr &cloud,
                                const Options &options)
{
    profile->points3d = selectPoints(profile, cloud, options);
    const HolmvarenPointCloud &points = *profile->points3d;
    const Origin &origin = points.origin();
    const QPolygonF &line = profile->definitionLine;
    std::vector<Projected> projected;
    double segmentStart = 0.0;
    for (int k = 0; k + 1 < line.size(); ++k) {
        const QPointF a = line[k];
        const QPointF d = line[k + 1] - a;
        const double squaredLength = QPointF::dotProduct(d, d);
        if (!degenerate(squaredLength)) {
#pragma omp parallel if (points.pointCount() > ParallelMinimum)
            {
                std::vector<Projected> mine;
#pragma omp for schedule(static) nowait
                for (std::int64_t n = 0; n < std::int64_t(points.pointCount()); ++n) {
                    const PointXYZRGBL &point = points.point(std::size_t(n));
                    const QPointF w(origin.x + double(point.x), origin.y + double(point.y));
                    const double t = QPointF::dotProduct(d, w - a) / squaredLength;
                    if (t < 0.0 || t > 1.0)
                        continue;
                    const QPointF foot = a + t * d;
                    if (QLineF(w, foot).length() < options.pointsDistance)
                        mine.push_back({segmentStart + QLineF(a, foot).length(), double(point.z), std::size_t(n)});
                }
#pragma omp critical
                projected.insert(projected.end(), mine.begin(), mine.end());
            }
        }
        segmentStart += std::sqrt(squaredLength);
    }
    std::sort(projected.begin(), projected.end(), [](const Projected &a, const Projected &b) {
        return std::tie(a.station, a.index, a.height) < std::tie(b.station, b.index, b.height);
    });
    profile->points2d.clear();
    profile->points2d.reserve(int(projected.size()));
    for (const Projected &p : projected)
        profile->points2d.append(QPointF(p.station, p.height));
    return profile->points2d;
}

HolmvarenProfile::Ptr createProfile(const HolmvarenPointCloud::Ptr &cloud, const Options &options,
                                    Approximator::Proxy &proxy)
{
    auto profile = std::make_shared<HolmvarenProfile>();
    const Origin &origin = cloud->origin();
    profile->origin = Eigen::Vector3d(origin.x, origin.y, origin.z);
    profile->cloudId = cloud->id();
    profile->definitionLine = options.definitionLine;
    projectPoints(profile, cloud, options);
    if (profile->points2d.isEmpty())
        return profile;
    const QVector<QPointF> path = profile_trace::tracePath(profile->points2d, options.pointsDistance, proxy);
    profile->line2d = profile_trace::averagePath(path, options.segmentLength);
    profilePointsToWorld(profile);
    return profile;
}

std::vector<HolmvarenProfile::Ptr> calculate(const HolmvarenPointCloud::Ptr &cloud, const Options &options,
                                             Approximator::Proxy &proxy)
{
    std::vector<HolmvarenProfile::Ptr> profiles;
    if (options.definitionLine.size() < 2)
        return profiles;
    if (options.transverse && !(std::isfinite(options.transverseDistance) && options.transverseDistance > 0.0f))
        throw std::invalid_argument("The spacing of transverse profiles must be finite and positive");

    const QList<QLineF> lines = transverseLines(options);
    const int count = lines.size();
    const double length = polylineLength(options.definitionLine);
    const float width = options.transverseLengthLeft + options.transverseLengthRight;
    // A transverse width of 0 leaves the weight of the longitudinal line at its length.
    const double weight = width > 0.0f && std::isfinite(width) ? length / double(width) : length;
    const auto main = proxy.cast<Approximator::Main>(std::size_t(count) + 1);
    main->setPhase(0, Approximator::Fn::Constant(1.0), QStringLiteral("LongitLine"), weight);

    Q_EMIT proxy.statusChanged(false, tr("calculating_longitudinal_profile"));
    profiles.push_back(createProfile(cloud, options, main->proxy(0)));
    if (!options.transverse)
        return profiles;

    profiles.front()->transverseDistance = options.transverseDistance;
    float start = 0.0f;
    for (int i = 1; i <= count; ++i) {
        Q_EMIT proxy.statusChanged(
            false, QStringLiteral("%1 %2/%3").arg(tr("calculating_transverse_profile")).arg(i).arg(count));
        Options across = options;
        const QLineF &line = lines[i - 1];
        across.definitionLine = QPolygonF(QVector<QPointF>{line.p1(), line.p2()});
        const HolmvarenProfile::Ptr profile = createProfile(cloud, across, main->proxy(std::size_t(i)));
        profiles.push_back(HolmvarenTransverseProfile::fromProfile(profile, options.transverseLengthLeft,
                                                                   options.transverseLengthRight, start));
        start += options.transverseDistance;
    }
    return profiles;
}

} // namespace ProfileCalculation
