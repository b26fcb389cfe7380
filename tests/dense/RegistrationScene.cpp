#include "tests/dense/RegistrationScene.h"

#include <Eigen/Geometry>

#include <algorithm>
#include <cmath>
#include <random>

namespace korvenda::test {

namespace {

struct Box
{
    double x0, y0, x1, y1, height;
};

const Box Boxes[] = {{3.0, 4.0, 6.0, 6.5, 1.5}, {12.0, 2.0, 14.5, 5.0, 2.5}, {8.0, 13.0, 12.0, 15.0, 1.0}};

double terrainHeight(double x, double y)
{
    return 0.4 * std::sin(0.45 * x) + 0.3 * std::cos(0.35 * y) + 0.02 * x * y / 20.0;
}

Eigen::Vector3d terrainNormal(double x, double y)
{
    const double dx = 0.4 * 0.45 * std::cos(0.45 * x) + 0.02 * y / 20.0;
    const double dy = -0.3 * 0.35 * std::sin(0.35 * y) + 0.02 * x / 20.0;
    return Eigen::Vector3d(-dx, -dy, 1.0).normalized();
}

bool insideBox(double x, double y)
{
    return std::any_of(std::begin(Boxes), std::end(Boxes),
                       [&](const Box &b) { return x > b.x0 && x < b.x1 && y > b.y0 && y < b.y1; });
}

double boxBase(const Box &b)
{
    return terrainHeight((b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2) - 0.3;
}

} // namespace

std::vector<SurfacePoint> boxedTerrainScan(std::size_t n, std::uint32_t seed, double noise)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::normal_distribution<double> jitter(0.0, noise);
    // Surfaces by area: terrain, then per box its top and four walls.
    std::vector<double> areas{400.0};
    for (const Box &b : Boxes) {
        const double w = b.x1 - b.x0, d = b.y1 - b.y0, h = b.height + 0.6;
        areas.insert(areas.end(), {w * d, w * h, w * h, d * h, d * h});
    }
    std::discrete_distribution<int> surface(areas.begin(), areas.end());
    std::vector<SurfacePoint> points;
    points.reserve(n);
    while (points.size() < n) {
        const int s = surface(random);
        SurfacePoint p;
        if (s == 0) {
            const double x = 20.0 * unit(random), y = 20.0 * unit(random);
            if (insideBox(x, y))
                continue;
            p.position = {x, y, terrainHeight(x, y)};
            p.normal = terrainNormal(x, y);
        } else {
            const Box &b = Boxes[(s - 1) / 5];
            const double base = boxBase(b), top = base + b.height + 0.6;
            const double u = unit(random), v = unit(random);
            const double x = b.x0 + u * (b.x1 - b.x0), y = b.y0 + u * (b.y1 - b.y0), z = base + v * (top - base);
            switch ((s - 1) % 5) {
            case 0: p.position = {x, b.y0 + v * (b.y1 - b.y0), top}; p.normal = Eigen::Vector3d::UnitZ(); break;
            case 1: p.position = {x, b.y0, z}; p.normal = -Eigen::Vector3d::UnitY(); break;
            case 2: p.position = {x, b.y1, z}; p.normal = Eigen::Vector3d::UnitY(); break;
            case 3: p.position = {b.x0, y, z}; p.normal = -Eigen::Vector3d::UnitX(); break;
            default: p.position = {b.x1, y, z}; p.normal = Eigen::Vector3d::UnitX(); break;
            }
            // Wall points below the terrain are hidden.
            if (p.position.z() < terrainHeight(p.position.x(), p.position.y()))
                continue;
        }
        p.position += Eigen::Vector3d(jitter(random), jitter(random), jitter(random));
        points.push_back(p);
    }
    return points;
}

HolmvarenPointCloud::Ptr cloudFrom(const std::vector<SurfacePoint> &points, const Eigen::Vector3d &origin,
                                   const Eigen::Matrix4d &move, bool withNormals)
{
    auto cloud = std::make_shared<HolmvarenPointCloud>();
    cloud->points()->reserve(points.size());
    const Eigen::Matrix3d rotation = move.topLeftCorner<3, 3>();
    const Eigen::Vector3d translation = move.topRightCorner<3, 1>();
    for (const SurfacePoint &s : points) {
        const Eigen::Vector3d local = rotation * s.position + translation - origin;
        PointXYZRGBL point;
        point.x = float(local.x());
        point.y = float(local.y());
        point.z = float(local.z());
        if (withNormals) {
            const Eigen::Vector3d n = rotation * s.normal;
            point.normalX = float(n.x());
            point.normalY = float(n.y());
            point.normalZ = float(n.z());
        }
        cloud->points()->push_back(point);
    }
    cloud->resetHistory();
    cloud->translateOrigin(origin.x(), origin.y(), origin.z());
    cloud->setHasNormals(withNormals);
    return cloud;
}

Eigen::Matrix4d rigidAbout(const Eigen::Vector3d &axis, double degrees, const Eigen::Vector3d &centre,
                           const Eigen::Vector3d &shift)
{
    const Eigen::Matrix3d r = Eigen::AngleAxisd(degrees * M_PI / 180.0, axis.normalized()).toRotationMatrix();
    Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
    m.topLeftCorner<3, 3>() = r;
    m.topRightCorner<3, 1>() = centre - r * centre + shift;
    return m;
}

double rotationDegrees(const Eigen::Matrix4d &m)
{
    const Eigen::Matrix3d r = m.topLeftCorner<3, 3>();
    return Eigen::AngleAxisd(r).angle() * 180.0 / M_PI;
}

} // namespace korvenda::test
