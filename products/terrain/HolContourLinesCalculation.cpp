#include "products/terrain/HolContourLinesCalculation.h"

#include "model/cad/CadPolylineSimplification.h"
#include "core/Approximator.h"
#include "products/terrain/ContourLinesSimplification.h"
#include "products/terrain/ContourSegments.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <map>
#include <stdexcept>
#include <utility>
#include <vector>

#include <omp.h>

namespace {

using contour_lines::Polyline;
using SegmentsByLevel = std::map<int, std::vector<ContourSegment>>;
using WorkingLines = QMap<int, QList<Polyline>>;

// Triangles per unit of parallel work; fixed, so the segments of a level
// keep the mesh order whatever the scheduling.
constexpr std::size_t ChunkSize = 16384;

QVector3D corner(const HolmvarenMesh &mesh, std::uint32_t index)
{
    const PointXYZRGBL &p = mesh.point(index);
    return QVector3D(p.x, p.y, p.z);
}

// Every triangle's segment at every level it spans, in mesh order per level.
SegmentsByLevel segmentsByLevel(const HolmvarenMeshCloud &surface, double equidistance)
{
    const auto &triangles = surface.triangles();
    const double originZ = surface.origin().z;
    const std::size_t chunks = (triangles.size() + ChunkSize - 1) / ChunkSize;
    std::vector<std::vector<std::pair<int, ContourSegment>>> pieces(chunks);
    std::vector<std::exception_ptr> failures(chunks);
#pragma omp parallel for schedule(dynamic) if (chunks > 1)
    for (std::int64_t c = 0; c < std::int64_t(chunks); ++c) {
        try {
            std::vector<int> levels;
            auto &out = pieces[std::size_t(c)];
            const std::size_t end = std::min(triangles.size(), std::size_t(c + 1) * ChunkSize);
            for (std::size_t i = std::size_t(c) * ChunkSize; i < end; ++i) {
                const auto &t = triangles[i];
                const Triangle3D triangle(corner(surface, t[0]), corner(surface, t[1]), corner(surface, t[2]));
                levels.clear();
                contour_lines::appendTriangleLevels(triangle, originZ, equidistance, levels);
                for (int level : levels)
                    if (const auto segment = contour_lines::triangleSegment(triangle, level, originZ, equidistance))
                        out.emplace_back(level, *segment);
            }
        } catch (...) {
            failures[std::size_t(c)] = std::current_exception();
        }
    }
    for (const std::exception_ptr &failure : failures)
        if (failure)
            std::rethrow_exception(failure);

    SegmentsByLevel result;
    auto hint = result.end();
    for (auto &chunk : pieces) {
        for (const auto &[level, segment] : chunk) {
            if (hint == result.end() || hint->first != level)
                hint = result.try_emplace(level).first;
            hint->second.push_back(segment);
        }
        chunk = {};
    }
    return result;
}

HolmvarenContourLines::LineMap toLineMap(const WorkingLines &lines)
{
    HolmvarenContourLines::LineMap result;
    for (auto level = lines.cbegin(); level != lines.cend(); ++level) {
        QList<HolmvarenContourLines::Polyline> &out = result[level.key()];
        out.reserve(level.value().size());
        for (const Polyline &line : level.value()) {
            HolmvarenContourLines::Polyline points;
            points.reserve(line.size());
            for (const QVector3D &p : line)
                points.append(HolmvarenContourLines::Point(p.x(), p.y(), p.z()));
            out.append(points);
        }
    }
    return result;
}

WorkingLines toWorkingLines(const HolmvarenContourLines::LineMap &lines)
{
    WorkingLines result;
    for (auto level = lines.cbegin(); level != lines.cend(); ++level) {
        QList<Polyline> &out = result[level.key()];
        out.reserve(level.value().size());
        for (const HolmvarenContourLines::Polyline &line : level.value()) {
            Polyline points;
            points.reserve(line.size());
            for (const HolmvarenContourLines::Point &p : line)
                points.append(QVector3D(p.x(), p.y(), p.z()));
            out.append(points);
        }
    }
    return result;
}

// Replaces every polyline of every level by change(polyline), one stepper
// unit per level, with a check point before each level.
template <typename Change>
void changeEveryLevel(WorkingLines &lines, Approximator::Stepper &stepper, Change &&change)
{
    for (auto level = lines.begin(); level != lines.end(); ++level) {
        stepper.checkPoint();
        for (Polyline &line : level.value())
            line = change(line);
        stepper.step(1);
    }
}

} // namespace

HolmvarenContourLines::Ptr HolContourLinesCalculation::calculate(Approximator::Proxy &proxy) const
{
    if (!mSurface)
        throw std::invalid_argument("Contour lines need a surface");
    if (!std::isfinite(mEquidistance) || mEquidistance <= 0.0)
        throw std::invalid_argument("Contour equidistance must be finite and positive");

    const SegmentsByLevel segments = segmentsByLevel(*mSurface, mEquidistance);
    std::vector<const SegmentsByLevel::value_type *> levels;
    levels.reserve(segments.size());
    for (const auto &level : segments)
        levels.push_back(&level);

    const auto stepper = proxy.cast<Approximator::Stepper>(levels.size());
    std::vector<QList<Polyline>> joined(levels.size());
    std::vector<std::exception_ptr> failures(levels.size());
#pragma omp parallel for schedule(static) if (levels.size() > 1)
    for (std::int64_t i = 0; i < std::int64_t(levels.size()); ++i) {
        stepper->checkPoint();
        if (stepper->runControl().isHalted())
            continue;
        try {
            joined[std::size_t(i)] = contour_lines::joinSegments(levels[std::size_t(i)]->second);
        } catch (...) {
            failures[std::size_t(i)] = std::current_exception();
        }
#pragma omp critical
        stepper->step(1);
    }
    stepper->checkPoint();
    for (const std::exception_ptr &failure : failures)
        if (failure)
            std::rethrow_exception(failure);

    WorkingLines lines;
    for (std::size_t i = 0; i < levels.size(); ++i)
        lines.insert(levels[i]->first, std::move(joined[i]));
    const Origin &origin = mSurface->origin();
    return std::make_shared<HolmvarenContourLines>(toLineMap(lines), mEquidistance,
                                                   Eigen::Vector3d(origin.x, origin.y, origin.z));
}

HolmvarenContourLines::Ptr HolContourLinesCalculation::simplify(const ContourLinesSimplification &settings,
                                                                const HolmvarenContourLines &source,
                                                                Approximator::Proxy &proxy)
{
    WorkingLines lines = toWorkingLines(source.lines());
    const std::size_t levelCount = std::size_t(lines.size());
    const auto main = proxy.cast<Approximator::Main>(2);

    const auto smoothing =
        main->proxy(0).cast<Approximator::Stepper>(std::size_t(settings.smoothingIterations()) * levelCount);
    for (std::uint64_t pass = 0; pass < settings.smoothingIterations(); ++pass)
        changeEveryLevel(lines, *smoothing, [](const Polyline &line) { return CadUtils::smoothPolyline(line); });

    const double tolerance = settings.toleranceFactor() * source.equidistance();
    const auto thinning = main->proxy(1).cast<Approximator::Stepper>(levelCount);
    changeEveryLevel(lines, *thinning,
                     [tolerance](const Polyline &line) { return CadUtils::simplifyPolyline(line, tolerance); });

    auto result = std::make_shared<HolmvarenContourLines>(toLineMap(lines), source.equidistance(), source.origin());
    result->name = source.name;
    result->notifyNameChanged();
    return result;
}
