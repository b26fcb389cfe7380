#include "products/terrain/ContourSegments.h"

#include "core/Approximator.h"
#include "products/terrain/HolContourLinesCalculation.h"
#include "tests/products/TerrainFixtures.h"
#include "tools/synthetic/Terrain.h"

#include <limits>
#include <map>
#include <vector>

#include <gtest/gtest.h>
#include <omp.h>

namespace {

using korvenda::test::makeGridSurface;
using korvenda::test::contourLines;
using Lines = HolmvarenContourLines::LineMap;

// The joining as the scan over all remaining segments of the level,
// quadratic, kept here as the reference for the hashed lookup.
QList<contour_lines::Polyline> scanJoin(QList<ContourSegment> segments)
{
    QList<contour_lines::Polyline> lines;
    while (!segments.isEmpty()) {
        const ContourSegment first = segments.takeFirst();
        contour_lines::Polyline line{first.a, first.b};
        while (!segments.isEmpty()) {
            float frontDistance = std::numeric_limits<float>::max(), backDistance = frontDistance;
            int frontIndex = -1, backIndex = -1;
            QVector3D frontPoint, backPoint;
            for (int i = 0; i < segments.size(); ++i) {
                if (const auto end = contour_lines::otherEnd(line.first(), segments[i])) {
                    const float d = (*end - line.first()).lengthSquared();
                    if (d < frontDistance) {
                        frontDistance = d;
                        frontIndex = i;
                        frontPoint = *end;
                    }
                }
                if (const auto end = contour_lines::otherEnd(line.last(), segments[i])) {
                    const float d = (*end - line.last()).lengthSquared();
                    if (d < backDistance) {
                        backDistance = d;
                        backIndex = i;
                        backPoint = *end;
                    }
                }
            }
            if (frontIndex >= 0 && frontIndex == backIndex) {
                const bool closes = line.first() == backPoint && line.last() == frontPoint;
                line.prepend(frontPoint);
                segments.removeAt(frontIndex);
                if (!closes)
                    line.append(backPoint);
                break;
            }
            if (frontIndex < 0 && backIndex < 0)
                break;
            if (frontIndex >= 0)
                line.prepend(frontPoint);
            if (backIndex >= 0)
                line.append(backPoint);
            if (frontIndex > backIndex) {
                segments.removeAt(frontIndex);
                if (backIndex >= 0)
                    segments.removeAt(backIndex);
            } else {
                segments.removeAt(backIndex);
                if (frontIndex >= 0)
                    segments.removeAt(frontIndex);
            }
        }
        lines.append(line);
    }
    return lines;
}

Lines scanContours(const HolmvarenMeshCloud &surface, double equidistance)
{
    std::map<int, QList<ContourSegment>> byLevel;
    for (const auto &t : surface.triangles()) {
        const auto corner = [&](std::uint32_t i) {
            const PointXYZRGBL &p = surface.point(i);
            return QVector3D(p.x, p.y, p.z);
        };
        const Triangle3D triangle(corner(t[0]), corner(t[1]), corner(t[2]));
        std::vector<int> levels;
        contour_lines::appendTriangleLevels(triangle, surface.origin().z, equidistance, levels);
        for (int level : levels)
            if (const auto s = contour_lines::triangleSegment(triangle, level, surface.origin().z, equidistance))
                byLevel[level].append(*s);
    }
    Lines result;
    for (const auto &[level, segments] : byLevel)
        for (const contour_lines::Polyline &line : scanJoin(segments)) {
            HolmvarenContourLines::Polyline points;
            for (const QVector3D &p : line)
                points.append({p.x(), p.y(), p.z()});
            result[level].append(points);
        }
    return result;
}

TEST(ContourJoiningTest, HashedEqualsTheScanForAnyThreadCount)
{
    const synthetic::Terrain hills(4.0, 25.0, 7);
    const auto surface = makeGridSurface(120, 140, 0.5f, Origin{1000.0, 2000.0, 37.3},
                                         [&](double x, double y) { return hills.height(x, y); });
    const Lines expected = scanContours(*surface, 0.25);
    ASSERT_GT(expected.size(), 15);
    const int threads = omp_get_max_threads();
    for (int n : {1, 8}) {
        omp_set_num_threads(n);
        EXPECT_EQ(contourLines(surface, 0.25), expected) << n << " threads";
    }
    omp_set_num_threads(threads);
}

} // namespace
