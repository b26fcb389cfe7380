#include "products/terrain/ContourSegments.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <stdexcept>
#include <string>

namespace contour_lines {

namespace {

bool spans(double low, double high, std::int64_t level, double equidistance)
{
    const double height = double(level) * equidistance;
    return low <= height && height <= high;
}

void checkLevelIndex(double level)
{
    if (!(level >= double(std::numeric_limits<int>::min()) && level <= double(std::numeric_limits<int>::max())))
        throw std::invalid_argument("Contour level index beyond 32 bits: " + std::to_string(level));
}

// Orders the ends of an edge by height, then by x and y.
bool lowerFirst(const QVector3D &p, const QVector3D &q)
{
    if (p.z() != q.z())
        return p.z() < q.z();
    if (p.x() != q.x())
        return p.x() < q.x();
    return p.y() < q.y();
}

float squaredDistance(const QVector3D &p, const QVector3D &q)
{
    const QVector3D d = p - q;
    return d.x() * d.x() + d.y() * d.y() + d.z() * d.z();
}

bool matches(const QVector3D &p, const QVector3D &s)
{
    return std::fabs(p.x() - s.x()) < MatchTolerance && std::fabs(p.y() - s.y()) < MatchTolerance;
}

// Segment ends filed by their cell on the tolerance grid. Two matching ends
// lie in the same or in neighbouring cells, since a match is closer than one
// cell in x and in y.
class EndGrid
{
public:
    explicit EndGrid(const std::vector<ContourSegment> &segments)
    {
        mEntries.reserve(segments.size() * 2);
        for (std::size_t i = 0; i < segments.size(); ++i) {
            mEntries.push_back(entry(segments[i].a, int(i)));
            mEntries.push_back(entry(segments[i].b, int(i)));
        }
        std::sort(mEntries.begin(), mEntries.end());
    }

    // Calls visit(segment index) for every end in the 3 x 3 cells around p;
    // a segment may be visited twice.
    template <typename Visit>
    void forEachNear(const QVector3D &p, Visit &&visit) const
    {
        const Entry centre = entry(p, 0);
        for (std::int64_t dx = -1; dx <= 1; ++dx) {
            const Entry first{centre.ix + dx, centre.iy - 1, std::numeric_limits<int>::min()};
            for (auto it = std::lower_bound(mEntries.begin(), mEntries.end(), first);
                 it != mEntries.end() && it->ix == first.ix && it->iy <= centre.iy + 1; ++it)
                visit(it->segment);
        }
    }

private:
    struct Entry
    {
        std::int64_t ix;
        std::int64_t iy;
        int segment;

        bool operator<(const Entry &o) const
        {
            if (ix != o.ix)
                return ix < o.ix;
            if (iy != o.iy)
                return iy < o.iy;
            return segment < o.segment;
        }
    };

    static Entry entry(const QVector3D &p, int segment)
    {
        constexpr double CellsPerUnit = 10000.0;
        return Entry{std::int64_t(std::floor(double(p.x()) * CellsPerUnit)),
                     std::int64_t(std::floor(double(p.y()) * CellsPerUnit)), segment};
    }

    std::vector<Entry> mEntries;
};

// The continuation nearest to an end point: the segment and its continuing end.
struct Candidate
{
    int segment = -1;
    QVector3D point;
    float distance = std::numeric_limits<float>::max();

    void offer(int index, const QVector3D &end, const QVector3D &from)
    {
        const float d = squaredDistance(end, from);
        if (d < distance || (d == distance && segment >= 0 && index < segment)) {
            segment = index;
            point = end;
            distance = d;
        }
    }
};

} // namespace

void appendTriangleLevels(const Triangle3D &triangle, double originZ, double equidistance, std::vector<int> &levels)
{
    const float za = triangle.a.z(), zb = triangle.b.z(), zc = triangle.c.z();
    if (!std::isfinite(za) || !std::isfinite(zb) || !std::isfinite(zc))
        return;
    const double low = originZ + double(std::min({za, zb, zc}));
    const double high = originZ + double(std::max({za, zb, zc}));
    const double first = std::floor((low + 0.5 * equidistance) / equidistance);
    checkLevelIndex(first);
    std::int64_t k = std::int64_t(first);
    if (spans(low, high, k, equidistance))
        levels.push_back(int(k));
    for (++k; spans(low, high, k, equidistance); ++k) {
        checkLevelIndex(double(k));
        levels.push_back(int(k));
    }
}

std::optional<ContourSegment> triangleSegment(const Triangle3D &triangle, int level, double originZ,
                                              double equidistance)
{
    const double levelHeight = double(level) * equidistance;
    const float h = float(levelHeight - originZ);
    const std::array<std::array<const QVector3D *, 2>, 3> edges{
        {{&triangle.a, &triangle.b}, {&triangle.b, &triangle.c}, {&triangle.a, &triangle.c}}};
    std::array<QVector3D, 3> cuts;
    int count = 0;
    for (const auto &edge : edges) {
        // Interpolated from the lower end, so that the two triangles sharing
        // an edge cut it at the very same point and closed lines close exactly.
        const bool swap = lowerFirst(*edge[1], *edge[0]);
        const QVector3D &p = swap ? *edge[1] : *edge[0];
        const QVector3D &q = swap ? *edge[0] : *edge[1];
        const double wp = originZ + double(p.z());
        const double wq = originZ + double(q.z());
        if (levelHeight < std::min(wp, wq) || levelHeight > std::max(wp, wq))
            continue;
        const float t = (h - p.z()) / (q.z() - p.z());
        const QVector3D cut = t == 1.0f ? q : p + t * (q - p);
        if (std::isfinite(cut.x() + cut.y() + cut.z()))
            cuts[std::size_t(count++)] = cut;
    }
    if (count < 2)
        return std::nullopt;
    if (count == 2)
        return ContourSegment{cuts[0], cuts[1]};
    const float d01 = cuts[0].distanceToPoint(cuts[1]);
    const float d02 = cuts[0].distanceToPoint(cuts[2]);
    const float d12 = cuts[1].distanceToPoint(cuts[2]);
    if (d01 >= d02 && d01 >= d12)
        return ContourSegment{cuts[0], cuts[1]};
    if (d02 >= d01 && d02 >= d12)
        return ContourSegment{cuts[0], cuts[2]};
    return ContourSegment{cuts[1], cuts[2]};
}

std::optional<QVector3D> otherEnd(const QVector3D &p, const ContourSegment &segment)
{
    const bool matchA = matches(p, segment.a);
    const bool matchB = matches(p, segment.b);
    if (matchA && matchB)
        return squaredDistance(p, segment.b) > squaredDistance(p, segment.a) ? segment.b : segment.a;
    if (matchA)
        return segment.b;
    if (matchB)
        return segment.a;
    return std::nullopt;
}

QList<Polyline> joinSegments(const std::vector<ContourSegment> &segments)
{
    const EndGrid grid(segments);
    std::vector<bool> used(segments.size(), false);
    std::size_t firstUnused = 0;
    std::size_t remaining = segments.size();
    const auto take = [&](int index) {
        used[std::size_t(index)] = true;
        --remaining;
    };
    const auto nearest = [&](const QVector3D &from) {
        Candidate best;
        grid.forEachNear(from, [&](int index) {
            if (used[std::size_t(index)])
                return;
            if (const std::optional<QVector3D> end = otherEnd(from, segments[std::size_t(index)]))
                best.offer(index, *end, from);
        });
        return best;
    };

    QList<Polyline> lines;
    while (remaining > 0) {
        while (used[firstUnused])
            ++firstUnused;
        take(int(firstUnused));
        std::deque<QVector3D> line{segments[firstUnused].a, segments[firstUnused].b};
        while (remaining > 0) {
            const Candidate front = nearest(line.front());
            const Candidate back = nearest(line.back());
            if (front.segment >= 0 && front.segment == back.segment) {
                const bool closes = line.front() == back.point && line.back() == front.point;
                line.push_front(front.point);
                take(front.segment);
                if (!closes)
                    line.push_back(back.point);
                break;
            }
            if (front.segment < 0 && back.segment < 0)
                break;
            if (front.segment >= 0) {
                line.push_front(front.point);
                take(front.segment);
            }
            if (back.segment >= 0) {
                line.push_back(back.point);
                take(back.segment);
            }
        }
        lines.append(Polyline(line.begin(), line.end()));
    }
    return lines;
}

} // namespace contour_lines
