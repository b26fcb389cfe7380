#include "model/TrianglePlanes.h"

#include "model/HolmvarenMesh.h"
#include "model/PolygonPointProvider.h"
#include "model/algorithms/delaunay/Triangulator.h"

#include <cmath>

#include <Eigen/Geometry>

using TrianglePieces::Triangle3D;

namespace {

using Geometry::Common::Triangle2D;

TrianglePlanes::Plane planeThrough(const Eigen::Vector3d &p0, const Eigen::Vector3d &p1, const Eigen::Vector3d &p2)
{
    const auto plane = Eigen::Hyperplane<double, 3>::Through(p0, p1, p2);
    return {plane.coeffs()[0], plane.coeffs()[1], plane.coeffs()[2], plane.coeffs()[3]};
}

// Where the vertical line through (x, y) meets the plane.
double heightAt(const TrianglePlanes::Plane &p, double x, double y)
{
    return -(p[0] * x + p[1] * y + p[3]) / p[2];
}

std::uint8_t colourByte(double t)
{
    if (std::isnan(t) || t < 0.0)
        return 0;
    if (t > 1.0)
        return 255;
    return static_cast<std::uint8_t>(t * 255.0);
}

Triangle3D lifted(const TrianglePlanes &planes, const QPointF &a, const QPointF &b, const QPointF &c)
{
    Triangle3D piece;
    evaluate(planes, Triangle2D{a, b, c}, piece);
    return piece;
}

} // namespace

TrianglePlanes trianglePlanes(const PointXYZRGBL &a, const PointXYZRGBL &b, const PointXYZRGBL &c)
{
    const std::array<const PointXYZRGBL *, 3> corners{&a, &b, &c};
    const auto through = [&](auto value) {
        std::array<Eigen::Vector3d, 3> p;
        for (std::size_t k = 0; k < 3; ++k)
            p[k] = Eigen::Vector3d(double(corners[k]->x), double(corners[k]->y), double(value(*corners[k])));
        return planeThrough(p[0], p[1], p[2]);
    };
    TrianglePlanes planes;
    planes.planes[TrianglePlanes::Height] = through([](const PointXYZRGBL &p) { return p.z; });
    planes.planes[TrianglePlanes::Red] = through([](const PointXYZRGBL &p) { return float(p.red) / 255.f; });
    planes.planes[TrianglePlanes::Green] = through([](const PointXYZRGBL &p) { return float(p.green) / 255.f; });
    planes.planes[TrianglePlanes::Blue] = through([](const PointXYZRGBL &p) { return float(p.blue) / 255.f; });
    return planes;
}

TrianglePlanes trianglePlanes(const HolmvarenMesh &mesh, std::size_t i)
{
    const HolmvarenMesh::Triangle &t = mesh.triangle(i);
    return trianglePlanes(mesh.point(t[0]), mesh.point(t[1]), mesh.point(t[2]));
}

bool evaluate(const TrianglePlanes &planes, double x, double y, PointXYZRGBL &point)
{
    const double z = heightAt(planes.planes[TrianglePlanes::Height], x, y);
    point.x = float(x);
    point.y = float(y);
    point.z = float(z);
    point.red = colourByte(heightAt(planes.planes[TrianglePlanes::Red], x, y));
    point.green = colourByte(heightAt(planes.planes[TrianglePlanes::Green], x, y));
    point.blue = colourByte(heightAt(planes.planes[TrianglePlanes::Blue], x, y));
    return std::isfinite(z);
}

bool evaluate(const TrianglePlanes &planes, const Triangle2D &corners, Triangle3D &out)
{
    const std::array<const QPointF *, 3> at{&corners.a, &corners.b, &corners.c};
    for (std::size_t k = 0; k < 3; ++k) {
        if (!evaluate(planes, at[k]->x(), at[k]->y(), out.corners[k])) {
            for (PointXYZRGBL &p : out.corners)
                p.x = p.y = p.z = 0.f;
            return false;
        }
    }
    return true;
}

void triangulatePolygon(const QPolygonF &polygon, std::vector<Triangle2D> &out)
{
    if (polygon.size() <= 3 || !polygon.isClosed())
        return;
    if (polygon.size() == 4) {
        out.push_back(Triangle2D{polygon[0], polygon[1], polygon[2]});
        return;
    }
    auto *provider = new PolygonPointProvider(polygon);
    algorithms::delaunay::Triangulator<double> triangulator;
    triangulator.setPointProvider(provider);
    for (const algorithms::delaunay::Triangle &t : triangulator.triangulate()) {
        const QPointF a(provider->point(t.a)[0], provider->point(t.a)[1]);
        const QPointF b(provider->point(t.b)[0], provider->point(t.b)[1]);
        const QPointF c(provider->point(t.c)[0], provider->point(t.c)[1]);
        if (polygon.containsPoint((a + b + c) / 3.0, Qt::OddEvenFill))
            out.push_back(Triangle2D{a, b, c});
    }
}

std::vector<Triangle3D> clipTriangleToRegion(const Triangle3D &triangle, const QPainterPath &region)
{
    const auto &c = triangle.corners;
    QPolygonF outline;
    outline << QPointF(c[0].x, c[0].y) << QPointF(c[1].x, c[1].y) << QPointF(c[2].x, c[2].y)
            << QPointF(c[0].x, c[0].y);
    QPainterPath path;
    path.addPolygon(outline);
    const QPolygonF fill = path.intersected(region).toFillPolygon();
    std::vector<Triangle3D> pieces;
    if (fill.size() <= 3 || !fill.isClosed())
        return pieces;
    const TrianglePlanes planes = trianglePlanes(c[0], c[1], c[2]);
    if (fill.size() == 4) {
        pieces.push_back(lifted(planes, fill[0], fill[1], fill[2]));
        return pieces;
    }
    std::vector<Triangle2D> plan;
    triangulatePolygon(fill, plan);
    pieces.reserve(plan.size());
    for (const Triangle2D &t : plan)
        pieces.push_back(lifted(planes, t.a, t.b, t.c));
    return pieces;
}
