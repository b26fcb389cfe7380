#pragma once

#include "model/cad/Triangle2D.h"

#include <array>
#include <memory>

#include <QHash>
#include <QPair>
#include <QPolygonF>
#include <QRectF>
#include <QSet>

class HolmvarenMesh;
namespace Approximator {
class Proxy;
}

// A region quadtree of plan triangles identified by integer ids. A leaf
// holds at most 99 ids; the 100th splits it into four quadrants. Splitting
// stops at depth 24, at a cell side below 1e-9 of the root's, or where one
// quadrant would get every id; such a leaf keeps every id it gets (stacked
// layers of a 3-D surface cannot be separated in plan). Built on one thread; afterwards overlapping may be
// called from many threads at once.
class TriangleQuadTree
{
public:
    using Triangle2D = Geometry::Common::Triangle2D;

    explicit TriangleQuadTree(const QRectF &bounds);
    ~TriangleQuadTree();
    TriangleQuadTree(const TriangleQuadTree &) = delete;
    TriangleQuadTree &operator=(const TriangleQuadTree &) = delete;

    // Stores the triangle under id (replacing an earlier one); a triangle
    // outside the bounds is not kept.
    void insert(const Triangle2D &triangle, int id);
    // Ids of the stored triangles that overlap triangle (touching counts).
    QSet<int> overlapping(const Triangle2D &triangle) const;
    // The union of all stored triangles.
    QPolygonF outline() const;

    // Whether the triangle meets the rectangle (its three corner triangles).
    static bool triangleIntersectsRect(const Triangle2D &triangle, const QRectF &rect);
    // Bounding rectangle of the triangle's closed corner polygon.
    static QRectF boundingRect(const Triangle2D &triangle);

private:
    struct Entry
    {
        Triangle2D triangle;
        QRectF rect;
    };
    using EntryMap = QHash<int, Entry>;

    TriangleQuadTree(const QRectF &bounds, std::shared_ptr<EntryMap> entries, int depth, double minimumSide);
    bool insertNode(const Triangle2D &triangle, const QRectF &rect, int id);
    void split();
    void collect(const Triangle2D &triangle, const QRectF &rect, QSet<int> &result) const;
    bool isLeaf() const { return !mChildren[0]; }

    std::array<std::unique_ptr<TriangleQuadTree>, 4> mChildren;
    QRectF mBounds;
    QSet<int> mIds;
    std::shared_ptr<EntryMap> mEntries;
    int mDepth = 0;
    // A leaf splits when it holds more ids than this.
    int mSplitThreshold = 99;
    double mMinimumSide = 0.0;
};

// The outline (world x/y) of the triangles of mesh with at least one
// selected vertex; empty when nothing is selected. Casts progress into the
// phases "SQT build" and "SQT unite".
QPolygonF selectionOutline(const HolmvarenMesh &mesh, Approximator::Proxy &progress);
