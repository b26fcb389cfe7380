#include "tools/sample_images/SampleScene.h"

#include "tools/synthetic/Surfaces.h"

#include <Eigen/Geometry>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

namespace sample {

namespace {

using synthetic::Box;
using synthetic::Colour;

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

Hit trace(const Eigen::Vector3d &origin, const Eigen::Vector3d &direction)
{
    Hit hit;
    if (direction.z() < 0.0 && origin.z() > 0.0)
        hit.distance = -origin.z() / direction.z();
    for (int i = 0; i < static_cast<int>(kBoxes.size()); ++i)
        if (synthetic::intersectBox(kBoxes[i], origin, direction, hit.distance, hit.distance, hit.normal))
            hit.box = i;
    return hit;
}

Colour shade(const Eigen::Vector3d &origin, const Eigen::Vector3d &direction)
{
    const Hit hit = trace(origin, direction);
    if (!std::isfinite(hit.distance))
        return Colour(0.65, 0.78, 0.92);
    const Eigen::Vector3d point = origin + hit.distance * direction;
    const Colour albedo = hit.box < 0 ? synthetic::groundColour(point.x(), point.y()) : synthetic::boxColour(kBoxes[hit.box], point, hit.normal);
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
