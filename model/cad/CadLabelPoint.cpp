#include "model/cad/CadLabelPoint.h"

#include <QRectF>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace CadUtils {

namespace {

constexpr double kSqrt2 = 1.4142135623730951;

LabelCell makeCell(double x, double y, double h, const QPolygonF &polygon)
{
    const double d = signedDistanceToPolygon(x, y, polygon);
    return LabelCell{x, y, h, d, d + h * kSqrt2};
}

bool lowerPotential(const LabelCell &a, const LabelCell &b) { return a.potential < b.potential; }

double distanceToEdge(const QPointF &c, const QPointF &a, const QPointF &b)
{
    const QPointF ab = b - a;
    const double lengthSquared = QPointF::dotProduct(ab, ab);
    const auto distance = [](const QPointF &p, const QPointF &q) { return std::hypot(p.x() - q.x(), p.y() - q.y()); };
    if (qFuzzyCompare(1.0 + lengthSquared, 1.0))
        return std::min(distance(c, a), distance(c, b));
    const double t = QPointF::dotProduct(c - a, ab) / lengthSquared;
    if (t >= 0.0 && t <= 1.0)
        return distance(c, a + t * ab);
    return std::min(distance(c, a), distance(c, b));
}

} // namespace

double signedDistanceToPolygon(double x, double y, const QPolygonF &polygon)
{
    int n = polygon.size();
    if (n > 0 && polygon.last() == polygon.first())
        --n;
    if (n <= 0)
        return std::numeric_limits<double>::max();
    const QPointF c(x, y);
    double distance = std::numeric_limits<double>::infinity();
    for (int i = 0; i < n; ++i)
        distance = std::min(distance, distanceToEdge(c, polygon[i], polygon[(i + 1) % n]));
    return polygon.containsPoint(c, Qt::OddEvenFill) ? distance : -distance;
}

QPointF polygonLabelPoint(const QPolygonF &polygon)
{
    const QRectF bounds = polygon.boundingRect();
    const double minX = bounds.x();
    const double minY = bounds.y();
    const double maxX = minX + bounds.width();
    const double maxY = minY + bounds.height();
    const double h = std::min(bounds.width(), bounds.height()) / 2.0;
    if (!(h >= std::numeric_limits<double>::epsilon()) || !std::isfinite(h))
        return polygon.isEmpty() ? QPointF(0.0, 0.0) : polygon.first();

    std::vector<LabelCell> queue;
    for (double x = minX; x <= maxX; x += h)
        for (double y = minY; y <= maxY; y += h) {
            queue.push_back(makeCell(x + h / 2.0, y + h / 2.0, h, polygon));
            std::push_heap(queue.begin(), queue.end(), lowerPotential);
        }

    std::pop_heap(queue.begin(), queue.end(), lowerPotential);
    LabelCell best = queue.back();
    queue.pop_back();
    const double precision = h / 50.0;

    while (!queue.empty()) {
        std::pop_heap(queue.begin(), queue.end(), lowerPotential);
        const LabelCell cell = queue.back();
        queue.pop_back();
        if (cell.d > best.d)
            best = cell;
        if (cell.potential - best.d < precision)
            continue;
        const double half = cell.h / 2.0;
        for (const auto &offset : {QPointF(-half, -half), QPointF(-half, half), QPointF(half, -half),
                                   QPointF(half, half)}) {
            queue.push_back(makeCell(cell.x + offset.x(), cell.y + offset.y(), half, polygon));
            std::push_heap(queue.begin(), queue.end(), lowerPotential);
        }
    }
    return QPointF(best.x, best.y);
}

} // namespace CadUtils
