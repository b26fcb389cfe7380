#include "tools/sample_images/SampleScene.h"

#include "tools/synthetic/Noise.h"

#include <Eigen/Geometry>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

namespace sample {

namespace {

using synthetic::fractalNoise;
using synthetic::hash;
using synthetic::unit;
using Colour = Eigen::Vector3d;

struct Box
{
    Eigen::Vector3d min;
    Eigen::Vector3d max;
    Colour roof;
    Colour wall;
};

const std::array<Box, 5> kBoxes = {{
    {{-9.0, -7.0, 0.0}, {-3.0, 1.0, 6.0}, {0.62, 0.25, 0.20}, {0.85, 0.80, 0.70}},
    {{4.0, 3.0, 0.0}, {9.5, 10.0, 4.0}, {0.35, 0.36, 0.40}, {0.75, 0.72, 0.60}},
    {{10.0, -11.0, 0.0}, {14.0, -5.0, 8.5}, {0.50, 0.48, 0.45}, {0.60, 0.62, 0.70}},
    {{-15.0, 8.0, 0.0}, {-11.0, 12.5, 3.0}, {0.28, 0.40, 0.55}, {0.90, 0.88, 0.82}},
    {{1.0, -4.0, 0.0}, {2.5, -2.5, 1.5}, {0.80, 0.65, 0.20}, {0.70, 0.55, 0.25}},
}};

const Eigen::Vector3d kSun = Eigen::Vector3d(0.45, -0.35, 0.82).normalized();

struct Hit
{
    double distance = std::numeric_limits<double>::infinity();
    Eigen::Vector3d normal = Eigen::Vector3d::UnitZ();
    int box = -1; // -1: the ground
};

// Scattered round patches (stones, bushes) on a 2 m grid: strong, distinct corners.
bool patch(double x, double y, Colour &colour)
{
    constexpr double cell = 2.0;
    const auto cx = static_cast<int32_t>(std::floor(x / cell));
    const auto cy = static_cast<int32_t>(std::floor(y / cell));
    const uint32_t h = hash(cx, cy, 77);
    if (unit(h) > 0.45)
        return false;
    const double radius = 0.15 + 0.55 * unit(hash(cx, cy, 78));
    const double px = (cx + 0.5) * cell + (unit(hash(cx, cy, 79)) - 0.5) * (cell - 2.0 * radius);
    const double py = (cy + 0.5) * cell + (unit(hash(cx, cy, 80)) - 0.5) * (cell - 2.0 * radius);
    if (std::hypot(x - px, y - py) > radius)
        return false;
    const double shade = unit(hash(cx, cy, 81));
    colour = shade < 0.5 ? Colour(0.15 + shade, 0.30 + 0.5 * shade, 0.10) : Colour(0.55 + 0.4 * (shade - 0.5), 0.55, 0.52);
    return true;
}

Colour groundColour(double x, double y)
{
    Colour colour;
    if (patch(x, y, colour))
        return colour;
    const double field = fractalNoise(x, y, 9.0, 5, 1);
    const double detail = fractalNoise(x, y, 0.6, 3, 11);
    const Colour grass(0.30, 0.50, 0.18);
    const Colour soil(0.55, 0.42, 0.28);
    colour = grass + (soil - grass) * std::clamp((field - 0.35) * 3.0, 0.0, 1.0);
    // A gravel road crossing the site.
    if (std::abs(y - 0.3 * x - 3.0) < 1.6)
        colour = Colour(0.62, 0.60, 0.56);
    return colour * (0.75 + 0.5 * detail);
}

Colour boxColour(const Box &box, const Eigen::Vector3d &point, const Eigen::Vector3d &normal)
{
    if (normal.z() > 0.5) {
        const double tiles = std::fmod(std::abs(point.y() - box.min.y()), 0.8) < 0.08 ? 0.7 : 1.0;
        return box.roof * tiles * (0.8 + 0.4 * fractalNoise(point.x(), point.y(), 1.5, 3, 21));
    }
    // Walls with a grid of windows.
    const double along = std::abs(normal.x()) > 0.5 ? point.y() : point.x();
    const bool window = std::fmod(std::abs(along) + 0.3, 2.0) < 0.9 && std::fmod(point.z(), 2.5) > 1.0 &&
                        std::fmod(point.z(), 2.5) < 2.0;
    if (window)
        return Colour(0.15, 0.18, 0.25);
    return box.wall * (0.85 + 0.3 * fractalNoise(along, point.z(), 1.0, 2, 31));
}

bool intersectBox(const Box &box, const Eigen::Vector3d &origin, const Eigen::Vector3d &direction, Hit &hit, int index)
{
    double near = 0.0;
    double far = std::numeric_limits<double>::infinity();
    int axis = -1;
    for (int i = 0; i < 3; ++i) {
        if (std::abs(direction[i]) < 1e-12) {
            if (origin[i] < box.min[i] || origin[i] > box.max[i])
                return false;
            continue;
        }
        double t0 = (box.min[i] - origin[i]) / direction[i];
        double t1 = (box.max[i] - origin[i]) / direction[i];
        if (t0 > t1)
            std::swap(t0, t1);
        if (t0 > near) {
            near = t0;
            axis = i;
        }
        far = std::min(far, t1);
        if (near > far)
            return false;
    }
    if (axis < 0 || near >= hit.distance)
        return false;
    hit.distance = near;
    hit.normal = Eigen::Vector3d::Zero();
    hit.normal[axis] = direction[axis] > 0 ? -1.0 : 1.0;
    hit.box = index;
    return true;
}

Hit trace(const Eigen::Vector3d &origin, const Eigen::Vector3d &direction)
{
    Hit hit;
    if (direction.z() < 0.0 && origin.z() > 0.0)
        hit.distance = -origin.z() / direction.z();
    for (int i = 0; i < static_cast<int>(kBoxes.size()); ++i)
        intersectBox(kBoxes[i], origin, direction, hit, i);
    return hit;
}

Colour shade(const Eigen::Vector3d &origin, const Eigen::Vector3d &direction)
{
    const Hit hit = trace(origin, direction);
    if (!std::isfinite(hit.distance))
        return Colour(0.65, 0.78, 0.92);
    const Eigen::Vector3d point = origin + hit.distance * direction;
    const Colour albedo = hit.box < 0 ? groundColour(point.x(), point.y()) : boxColour(kBoxes[hit.box], point, hit.normal);
    const double facing = std::max(0.0, hit.normal.dot(kSun));
    const bool shadowed = facing > 0.0 && std::isfinite(trace(point + 1e-6 * hit.normal, kSun).distance);
    const double light = 0.4 + (shadowed ? 0.0 : 0.6 * facing);
    return albedo * light;
}

} // namespace

QImage SampleScene::render(const Camera &camera, const View &view) const
{
    QImage image(camera.width, camera.height, QImage::Format_RGB888);
    const Eigen::Matrix3d worldFromCamera = view.worldFromCamera();
    const double cx = camera.width / 2.0;
    const double cy = camera.height / 2.0;
    for (int row = 0; row < camera.height; ++row) {
        uchar *line = image.scanLine(row);
        for (int column = 0; column < camera.width; ++column) {
            const Eigen::Vector3d ray((column + 0.5 - cx) / camera.focalPixels,
                                      (row + 0.5 - cy) / camera.focalPixels, 1.0);
            const Colour colour = shade(view.centre, (worldFromCamera * ray).normalized());
            for (int channel = 0; channel < 3; ++channel)
                line[3 * column + channel] =
                    static_cast<uchar>(std::lround(std::clamp(colour[channel], 0.0, 1.0) * 255.0));
        }
    }
    return image;
}

} // namespace sample
