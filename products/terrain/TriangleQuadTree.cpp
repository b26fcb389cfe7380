#include "products/terrain/TriangleQuadTree.h"

#include "core/Approximator.h"
#include "model/HolmvarenMesh.h"
#include "model/cad/CadGeometricTests.h"

#include <algorithm>

namespace {

constexpr int MaximumLeafIds = 99;
constexpr int MaximumDepth = 24;
constexpr double MinimumSideFraction = 1e-9;

QPolygonF closedPolygon(const Geometry::Common::Triangle2D &t)
{
    return QPolygonF({t.a, t.b, t.c, t.a});
}

} // namespace

TriangleQuadTree::TriangleQuadTree(const QRectF &bounds)
    : TriangleQuadTree(bounds, std::make_shared<EntryMap>(), 0,
                       std::min(std::abs(bounds.width()), std::abs(bounds.height())) * MinimumSideFraction)
{
}

TriangleQuadTree::TriangleQuadTree(const QRectF &bounds, std::shared_ptr<EntryMap> entries, int depth,
                                   double minimumSide)
    : mBounds(bounds), mEntries(std::move(entries)), mDepth(depth), mMinimumSide(minimumSide)
{
}

TriangleQuadTree::~TriangleQuadTree() = default;

QRectF TriangleQuadTree::boundingRect(const Triangle2D &triangle)
{
    return closedPolygon(triangle).boundingRect();
}

bool TriangleQuadTree::triangleIntersectsRect(const Triangle2D &triangle, const QRectF &rect)
{
    const QPolygonF corners(rect);
    bool meets = false;
    for (int k = 0; k < 3; ++k)
        meets |= CadUtils::trianglesOverlap2D(triangle, Triangle2D{corners[k], corners[k + 1], corners[k + 2]});
    return meets;
}

void TriangleQuadTree::insert(const Triangle2D &triangle, int id)
{
    const QRectF rect = boundingRect(triangle);
    (*mEntries)[id] = Entry{triangle, rect};
    if (!insertNode(triangle, rect, id))
        mEntries->remove(id);
}

bool TriangleQuadTree::insertNode(const Triangle2D &triangle, const QRectF &rect, int id)
{
    if (!rect.intersects(mBounds) || !triangleIntersectsRect(triangle, mBounds))
        return false;
    if (!isLeaf()) {
        for (auto &child : mChildren)
            child->insertNode(triangle, rect, id);
        return true;
    }
    mIds.insert(id);
    const bool canSplit = mDepth < MaximumDepth && std::min(mBounds.width(), mBounds.height()) / 2 >= mMinimumSide;
    if (mIds.size() > mSplitThreshold && canSplit)
        split();
    return true;
}

void TriangleQuadTree::split()
{
    const double w = mBounds.width() / 2;
    const double h = mBounds.height() / 2;
    const double x = mBounds.x();
    const double y = mBounds.y();
    const std::array<QRectF, 4> quadrants{QRectF(x, y, w, h), QRectF(x + w, y, w, h), QRectF(x, y + h, w, h),
                                          QRectF(x + w, y + h, w, h)};
    // Sorted, so the children's sets fill in the same order on every run.
    QList<int> ids = mIds.values();
    std::sort(ids.begin(), ids.end());
    // A quadrant that would get every id separates nothing (stacked or
    // duplicated faces): keep the leaf, and look again only once it holds
    // twice as many ids.
    for (const QRectF &quadrant : quadrants) {
        const bool takesAll = std::all_of(ids.begin(), ids.end(), [&](int id) {
            const auto found = mEntries->constFind(id);
            return found->rect.intersects(quadrant) && triangleIntersectsRect(found->triangle, quadrant);
        });
        if (takesAll) {
            mSplitThreshold = 2 * int(ids.size());
            return;
        }
    }
    for (std::size_t k = 0; k < 4; ++k)
        mChildren[k].reset(new TriangleQuadTree(quadrants[k], mEntries, mDepth + 1, mMinimumSide));
    for (int id : ids) {
        const Entry entry = mEntries->value(id);
        for (auto &child : mChildren)
            child->insertNode(entry.triangle, entry.rect, id);
    }
    mIds.clear();
}

QSet<int> TriangleQuadTree::overlapping(const Triangle2D &triangle) const
{
    QSet<int> result;
    collect(triangle, boundingRect(triangle), result);
    return result;
}

void TriangleQuadTree::collect(const Triangle2D &triangle, const QRectF &rect, QSet<int> &result) const
{
    if (!rect.intersects(mBounds) || !triangleIntersectsRect(triangle, mBounds))
        return;
    if (!isLeaf()) {
        for (const auto &child : mChildren)
            child->collect(triangle, rect, result);
        return;
    }
    for (int id : mIds) {
        if (result.contains(id))
            continue;
        const auto found = mEntries->constFind(id);
        if (rect.intersects(found->rect) && CadUtils::trianglesOverlap2D(triangle, found->triangle))
            result.insert(id);
    }
}

QPolygonF TriangleQuadTree::outline() const
{
    QPolygonF united;
    if (isLeaf()) {
        QList<int> ids = mIds.values();
        std::sort(ids.begin(), ids.end());
        for (int id : ids)
            united = united.united(closedPolygon(mEntries->value(id).triangle));
    } else {
        for (const auto &child : mChildren)
            united = united.united(child->outline());
    }
    return united;
}

QPolygonF selectionOutline(const HolmvarenMesh &mesh, Approximator::Proxy &progress)
{
    const auto phases = progress.cast<Approximator::Main>(2);
    phases->setPhase(0, Approximator::Fn::Constant(1.0), QStringLiteral("SQT build"), 0.1);
    phases->setPhase(1, Approximator::Fn::Constant(1.0), QStringLiteral("SQT unite"), 1.0);

    Eigen::Vector3d minimum, maximum;
    mesh.boundingBox(minimum, maximum);
    const QRectF bounds = QRectF(QPointF(minimum.x(), minimum.y()), QPointF(maximum.x(), maximum.y())).normalized();
    TriangleQuadTree tree(bounds);

    const auto &triangles = mesh.triangles();
    {
        const auto build = phases->proxy(0).cast<Approximator::Stepper>(triangles.size());
        for (std::size_t i = 0; i < triangles.size(); ++i) {
            build->checkPoint();
            const auto &t = triangles[i];
            if (mesh.isPointSelected(t[0]) || mesh.isPointSelected(t[1]) || mesh.isPointSelected(t[2])) {
                const auto corner = [&](int k) {
                    const PointXYZRGBL &p = mesh.point(t[std::size_t(k)]);
                    return QPointF(double(p.x), double(p.y));
                };
                tree.insert(TriangleQuadTree::Triangle2D{corner(0), corner(1), corner(2)}, int(i));
            }
            build->step();
        }
    }
    const auto unite = phases->proxy(1).cast<Approximator::Stepper>(1);
    const QPolygonF outline = tree.outline().translated(mesh.origin().x, mesh.origin().y);
    unite->step();
    return outline;
}
