#include "products/terrain/VolumePieces.h"

#include "core/Approximator.h"
#include "model/HolmvarenMesh.h"
#include "products/terrain/TriangleQuadTree.h"

#include <algorithm>

#include <Eigen/Geometry>
#include <array>

#include <QPainterPath>
#include <QTransform>

namespace volumes {

namespace {

// Qt's fuzzy point comparison, per coordinate.
bool samePoint(const QPointF &p, const QPointF &q)
{
    return p == q;
}

// Progress is reported in batches: the stepper serialises its callers, and
// one call per triangle from every thread queues the team on its lock.
constexpr std::size_t StepBatch = 4096;

// Counts one thread's finished units and hands them to the stepper in batches.
class BatchedSteps
{
public:
    explicit BatchedSteps(Approximator::Stepper &stepper) : mStepper(stepper) {}
    ~BatchedSteps()
    {
        if (mDone > 0)
            mStepper.step(mDone);
    }
    BatchedSteps(const BatchedSteps &) = delete;
    BatchedSteps &operator=(const BatchedSteps &) = delete;

    void step()
    {
        if (++mDone == StepBatch) {
            mStepper.step(mDone);
            mDone = 0;
        }
    }

private:
    Approximator::Stepper &mStepper;
    std::size_t mDone = 0;
};

bool allZero(const Triangle2D &t)
{
    return t.a.x() == 0 && t.a.y() == 0 && t.b.x() == 0 && t.b.y() == 0 && t.c.x() == 0 && t.c.y() == 0;
}

Triangle2D cornersOf(const TrianglePolygon &p)
{
    return Triangle2D{p.a, p.b, p.c};
}

Triangle2D planCorners(const HolmvarenMesh &mesh, std::size_t i)
{
    const auto &t = mesh.triangle(i);
    const auto at = [&](int k) {
        const PointXYZRGBL &p = mesh.point(t[std::size_t(k)]);
        return QPointF(double(p.x), double(p.y));
    };
    return Triangle2D{at(0), at(1), at(2)};
}

// The triangle's plan bounding box (as QPolygonF::boundingRect gives it),
// without building a polygon for every triangle of the mesh.
QRectF planBox(const Triangle2D &t)
{
    const auto [left, right] = std::minmax({t.a.x(), t.b.x(), t.c.x()});
    const auto [top, bottom] = std::minmax({t.a.y(), t.b.y(), t.c.y()});
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

// Whether the closed triangle lies inside path with no polygon edge near it,
// so that cutting would return the triangle itself.
bool wholyInside(const Triangle2D &t, const QRectF &box, const QPainterPath &path,
                 const std::vector<QRectF> &edgeBoxes)
{
    if (!path.contains(t.a) || !path.contains(t.b) || !path.contains(t.c))
        return false;
    return std::none_of(edgeBoxes.begin(), edgeBoxes.end(), [&](const QRectF &e) {
        return e.left() <= box.right() && box.left() <= e.right() && e.top() <= box.bottom() &&
               box.top() <= e.bottom();
    });
}

} // namespace

double signedPlanArea(const Triangle3D &t)
{
    const auto &p = t.corners;
    const double x0 = p[0].x, y0 = p[0].y, x1 = p[1].x, y1 = p[1].y, x2 = p[2].x, y2 = p[2].y;
    return (x0 * y1 - x1 * y0 + x1 * y2 - x2 * y1 + x2 * y0 - x0 * y2) / 2.0;
}

double prismVolume(const Triangle3D &t)
{
    const auto &p = t.corners;
    return signedPlanArea(t) * 2.0 * (double(p[0].z) + double(p[1].z) + double(p[2].z)) / 6.0;
}

double area(const Triangle3D &t, bool use3D)
{
    const auto &p = t.corners;
    const Eigen::Vector3d u(double(p[1].x) - p[0].x, double(p[1].y) - p[0].y,
                            use3D ? double(p[1].z) - p[0].z : 0.0);
    const Eigen::Vector3d v(double(p[2].x) - p[0].x, double(p[2].y) - p[0].y,
                            use3D ? double(p[2].z) - p[0].z : 0.0);
    return u.cross(v).norm() / 2.0;
}

void appendToMesh(const Triangle3D &t, HolmvarenMesh &mesh)
{
    auto &points = *mesh.points();
    const auto n = std::uint32_t(points.size());
    points.insert(points.end(), t.corners.begin(), t.corners.end());
    mesh.triangles().push_back({n, n + 1, n + 2});
}

void appendDifferenceToMesh(const Triangle3D &before, const Triangle3D &after, HolmvarenMesh &mesh)
{
    Triangle3D difference;
    for (std::size_t k = 0; k < 3; ++k) {
        const PointXYZRGBL &b = before.corners[k];
        const auto match = std::find_if(after.corners.begin(), after.corners.end(),
                                        [&](const PointXYZRGBL &a) { return a.x == b.x && a.y == b.y; });
        difference.corners[k] = match != after.corners.end() ? *match : b;
        difference.corners[k].z = difference.corners[k].z - b.z;
    }
    appendToMesh(difference, mesh);
}

void createTrianglePolygons(const HolmvarenMesh &mesh, const QPolygonF &polygon, std::vector<TrianglePolygon> &out,
                            Approximator::Proxy &progress)
{
    const QPolygonF local = polygon.translated(-mesh.origin().x, -mesh.origin().y);
    QPainterPath region;
    region.addPolygon(local);
    const QRectF regionBox = region.boundingRect();
    std::vector<QRectF> edgeBoxes;
    for (int k = 0; k + 1 < local.size(); ++k)
        edgeBoxes.push_back(QRectF(local[k], local[k + 1]).normalized());
    if (!local.isEmpty() && !local.isClosed())
        edgeBoxes.push_back(QRectF(local.last(), local.first()).normalized());

    const auto &triangles = mesh.triangles();
    const auto stepper = progress.cast<Approximator::Stepper>(triangles.size());
    // Each thread keeps its pieces with their source index; sorted by index
    // below (stable: one thread makes all pieces of a triangle, in order), so
    // the list is the same on every run and thread count.
    std::vector<std::vector<TrianglePolygon>> parts;
    const auto count = std::int64_t(triangles.size());
#pragma omp parallel
    {
        // QPainterPath caches its bounds lazily: each thread needs its own.
        QPainterPath threadRegion;
        threadRegion.addPolygon(local);
        std::vector<TrianglePolygon> threadPieces;
        std::vector<Triangle2D> cut;
        BatchedSteps steps(*stepper);
#pragma omp for schedule(guided, 64)
        for (std::int64_t i = 0; i < count; ++i) {
            stepper->checkPoint();
            const Triangle2D t = planCorners(mesh, std::size_t(i));
            const QRectF box = planBox(t);
            if (box.intersects(regionBox)) {
                if (wholyInside(t, box, threadRegion, edgeBoxes)) {
                    threadPieces.push_back(TrianglePolygon{t.a, t.b, t.c, std::uint64_t(i)});
                } else {
                    QPainterPath path;
                    path.addPolygon(QPolygonF({t.a, t.b, t.c}));
                    cut.clear();
                    triangulatePolygon(path.intersected(threadRegion).toFillPolygon(QTransform()), cut);
                    for (const Triangle2D &p : cut)
                        threadPieces.push_back(TrianglePolygon{p.a, p.b, p.c, std::uint64_t(i)});
                }
            }
            steps.step();
        }
#pragma omp critical(volume_pieces)
        parts.push_back(std::move(threadPieces));
    }
    const std::size_t first = out.size();
    for (auto &part : parts)
        out.insert(out.end(), part.begin(), part.end());
    std::stable_sort(out.begin() + std::ptrdiff_t(first), out.end(),
                     [](const TrianglePolygon &l, const TrianglePolygon &r) { return l.index < r.index; });
}

void createSelectedTrianglePolygons(const HolmvarenMesh &mesh, std::vector<TrianglePolygon> &out,
                                    Approximator::Proxy &progress)
{
    const auto &triangles = mesh.triangles();
    const auto stepper = progress.cast<Approximator::Stepper>(triangles.size());
    BatchedSteps steps(*stepper);
    for (std::size_t i = 0; i < triangles.size(); ++i) {
        stepper->checkPoint();
        const auto &t = triangles[i];
        if (mesh.isPointSelected(t[0]) || mesh.isPointSelected(t[1]) || mesh.isPointSelected(t[2])) {
            const Triangle2D c = planCorners(mesh, i);
            out.push_back(TrianglePolygon{c.a, c.b, c.c, i});
        }
        steps.step();
    }
}

QPolygonF clipPiece(const Triangle2D &before, const Triangle2D &after)
{
    const std::array<QPointF, 3> a{after.a, after.b, after.c};
    const bool clockwise =
        (a[0].x() - a[2].x()) * (a[1].y() - a[2].y()) - (a[0].y() - a[2].y()) * (a[1].x() - a[2].x()) < 0;
    QPolygonF subject({before.a, before.b, before.c, before.a});
    for (std::size_t e = 0; e < 3; ++e) {
        const QPointF A = a[e];
        const QPointF B = a[(e + 1) % 3];
        QPolygonF output;
        for (int k = 0; k + 1 < subject.size(); ++k) {
            const QPointF S = subject[k];
            const QPointF E = subject[k + 1];
            if (output.isEmpty() || !samePoint(S, output.last())) {
                const double c = (S.y() - A.y()) * (B.x() - A.x()) - (S.x() - A.x()) * (B.y() - A.y());
                if (samePoint(S, A) || (clockwise ? c <= 0 : c >= 0))
                    output.append(S);
            }
            const double delta = (A.x() - B.x()) * (S.y() - E.y()) - (A.y() - B.y()) * (S.x() - E.x());
            if (delta != 0) {
                const double t = ((A.y() - S.y()) * (B.x() - A.x()) - (A.x() - S.x()) * (B.y() - A.y())) / delta;
                if (t >= 0 && t <= 1) {
                    const double u = ((A.x() - S.x()) * (S.y() - E.y()) - (A.y() - S.y()) * (S.x() - E.x())) / delta;
                    const QPointF X = A + u * (B - A);
                    if (output.isEmpty() || !samePoint(X, output.last()))
                        output.append(X);
                }
            }
        }
        if (output.isEmpty())
            return {};
        if (!samePoint(output.first(), output.last()))
            output.append(output.first());
        subject = output;
    }
    if (subject.size() <= 3)
        return {};
    if (clockwise)
        std::reverse(subject.begin(), subject.end());
    return subject;
}

void createTriangle3DPairs(const HolmvarenMesh &before, const std::vector<TrianglePolygon> &beforePieces,
                           const HolmvarenMesh &after, const std::vector<TrianglePolygon> &afterPieces,
                           std::vector<Triangle3DPair> &out, Approximator::Proxy &progress)
{
    const auto phases = progress.cast<Approximator::Main>(2);
    phases->setPhase(0, Approximator::Fn::Constant(1.0), QStringLiteral("Pre-calculate"), 0.005);
    phases->setPhase(1, Approximator::Fn::Constant(1.0), QStringLiteral("Create sub-triangles"), 1.0);

    std::vector<SubTriangle> beforeSubs;
    std::vector<SubTriangle> afterSubs;
    beforeSubs.reserve(beforePieces.size());
    afterSubs.reserve(afterPieces.size());
    QRectF bounds;
    {
        const auto stepper =
            phases->proxy(0).cast<Approximator::Stepper>(beforePieces.size() + afterPieces.size());
        for (const TrianglePolygon &p : beforePieces) {
            beforeSubs.push_back(SubTriangle{cornersOf(p), trianglePlanes(before, p.index)});
            stepper->step();
        }
        for (const TrianglePolygon &p : afterPieces) {
            afterSubs.push_back(SubTriangle{cornersOf(p), trianglePlanes(after, p.index)});
            bounds = bounds.united(TriangleQuadTree::boundingRect(afterSubs.back().corners));
            stepper->step();
        }
    }
    TriangleQuadTree tree(bounds);
    for (std::size_t i = 0; i < afterSubs.size(); ++i)
        tree.insert(afterSubs[i].corners, int(i));

    const auto stepper = phases->proxy(1).cast<Approximator::Stepper>(beforeSubs.size());
    std::vector<std::vector<Triangle3DPair>> pairs(beforeSubs.size());
    const auto count = std::int64_t(beforeSubs.size());
#pragma omp parallel
    {
        BatchedSteps steps(*stepper);
#pragma omp for schedule(guided, 16)
        for (std::int64_t i = 0; i < count; ++i) {
            stepper->checkPoint();
            const SubTriangle &b = beforeSubs[std::size_t(i)];
            QList<int> ids = tree.overlapping(b.corners).values();
            std::sort(ids.begin(), ids.end());
            std::vector<Triangle2D> plan;
            for (int id : ids) {
                const SubTriangle &a = afterSubs[std::size_t(id)];
                if (allZero(a.corners) || allZero(b.corners))
                    continue;
                plan.clear();
                triangulatePolygon(clipPiece(b.corners, a.corners), plan);
                for (const Triangle2D &t : plan) {
                    Triangle3DPair pair;
                    evaluate(b.planes, t, pair.before);
                    evaluate(a.planes, t, pair.after);
                    pairs[std::size_t(i)].push_back(pair);
                }
            }
            steps.step();
        }
    }
    for (auto &list : pairs)
        out.insert(out.end(), list.begin(), list.end());
}

} // namespace volumes
