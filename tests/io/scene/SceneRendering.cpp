#include "SceneRendering.h"

#include "camera/Shutter.h"

#include <cmath>

namespace scene_test {

mvg::image::RGBColor groundColour(const Eigen::Vector2d &g)
{
    const double a = 128 + 100 * std::sin(g.x() * 2.1) * std::cos(g.y() * 1.7);
    const double b = 128 + 90 * std::sin(g.x() * 1.3 + g.y() * 0.9);
    const double c = 128 + 80 * std::cos(g.y() * 2.4 - g.x() * 0.5);
    return mvg::image::RGBColor(static_cast<unsigned char>(a), static_cast<unsigned char>(b),
                                static_cast<unsigned char>(c));
}

Eigen::Vector3d groundPointAt(const CameraModel &camera, const Pose &pose, const Eigen::Vector2d &pixel)
{
    const double t = camera.shutter() ? camera.shutter()->timeAtPixel(pixel, std::uint64_t(camera.width()),
                                                                     std::uint64_t(camera.height()))
                                      : 0.0;
    const Eigen::Vector3d ray = pose.rotationAt(t).transpose() * camera.bearingVector(pixel);
    const Eigen::Vector3d centre = pose.centerAt(t);
    return centre - centre.z() / ray.z() * ray;
}

mvg::image::Image<mvg::image::RGBColor> render(const CameraModel &camera, const Pose &pose)
{
    mvg::image::Image<mvg::image::RGBColor> image(camera.width(), camera.height());
    for (int y = 0; y < camera.height(); ++y)
        for (int x = 0; x < camera.width(); ++x)
            image(y, x) = groundColour(groundPointAt(camera, pose, Eigen::Vector2d(x, y)).head<2>());
    return image;
}

Pose nadirPose(const Eigen::Vector3d &centre)
{
    return Pose(Eigen::Vector3d(1, -1, -1).asDiagonal().toDenseMatrix(), centre);
}

void addGroundTiePoints(Bundle &bundle, const CameraModel &camera, const Pose &pose, int step)
{
    for (int y = step / 2; y < camera.height(); y += step)
        for (int x = step / 2; x < camera.width(); x += step) {
            Bundle::Landmark landmark;
            landmark.position = groundPointAt(camera, pose, Eigen::Vector2d(x, y));
            landmark.observations[0].position = Eigen::Vector2d(x, y);
            bundle.landmarks[bundle.landmarks.size()] = landmark;
        }
}

double meanDifference(const mvg::image::Image<mvg::image::RGBColor> &a, const mvg::image::Image<mvg::image::RGBColor> &b,
                      int border)
{
    double sum = 0;
    std::size_t n = 0;
    for (int y = border; y < a.Height() - border; ++y)
        for (int x = border; x < a.Width() - border; ++x) {
            if (a(y, x).isZero() || b(y, x).isZero())
                continue;
            sum += (a(y, x).cast<double>() - b(y, x).cast<double>()).cwiseAbs().mean();
            ++n;
        }
    return n ? sum / double(n) : 1e9;
}

} // namespace scene_test
