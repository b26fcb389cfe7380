#pragma once

#include "model/cad/HolmvarenGeometryData.h"

#include <QRgb>

#include <cstdint>
#include <list>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

// Gathers the input of a TIN from the points and lines of chosen CAD layers
// (positions with a coordinate that is not finite, height included, are left out):
// points unique in plan (x, y under a relative 1e-5 comparison; the first
// point met keeps its height and colour) and constraint segments that neither
// pass through a point nor cross each other: a point on a segment splits it,
// and crossing segments are cut at a new point whose height is the mean of the
// heights interpolated along both. Keys are handed out 0, 1, 2, ... and index
// points(). Both operations look up their neighbours in a plan grid, so
// collection stays close to linear for drawings of evenly spread elements.
class CadTinCollector
{
public:
    using Key = std::uint64_t;

    struct Point
    {
        float x = 0.0f;
        float y = 0.0f;
        float z = 0.0f;
        QRgb colour = 0xFF000000u;
    };

    // Collects at once: the layers' points in list order, then their lines'
    // vertices and segments (closing segment included). Circles, arcs,
    // measurements and texts are not used.
    CadTinCollector(const HolmvarenGeometryData &drawing, const std::set<int> &layers);

    // Returns the key of the point at p's plan position, adding p when there is none.
    Key addPoint(const Point &p);
    // Adds the segment a-b, split at the points on it and at the segments it crosses.
    void addSegment(Key a, Key b);

    // Indexed by key.
    const std::vector<Point> &points() const { return mPoints; }
    // In list order.
    std::vector<std::pair<Key, Key>> segments() const;

private:
    struct Segment
    {
        Key first;
        Key second;
        // Position in the list: increasing from front to back.
        double order;
        // Last query that met this segment.
        mutable std::uint64_t stamp = 0;
    };
    using SegmentIt = std::list<Segment>::iterator;

    void chooseCellSize(const HolmvarenGeometryData &drawing, const std::set<int> &layers);
    std::uint64_t cellKey(std::int64_t ix, std::int64_t iy) const;
    std::int64_t cellOf(double v) const;
    // Calls visit with the key of every cell the segment a-b passes through.
    template <typename Visit>
    void forEachCellOnSegment(const Point &a, const Point &b, Visit visit) const;
    // The segments registered in the cells the segment a-b passes through, each once.
    std::vector<SegmentIt> segmentsNear(const Point &a, const Point &b) const;
    void registerSegment(SegmentIt it);
    SegmentIt insertBefore(SegmentIt position, Key first, Key second);
    void renumberOrders();
    static std::uint64_t pairKey(Key a, Key b);
    // The lowest key of a point other than a and b lying on the segment a-b, or none.
    bool pointOnSegment(Key a, Key b, Key &found) const;

    std::vector<Point> mPoints;
    mutable std::vector<std::uint64_t> mPointStamps;
    std::list<Segment> mSegments;
    std::unordered_set<std::uint64_t> mSegmentPairs;
    std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> mPointCells;
    std::unordered_map<std::uint64_t, std::vector<SegmentIt>> mSegmentCells;
    double mCellSize = 1.0;
    mutable std::uint64_t mStamp = 0;
};
