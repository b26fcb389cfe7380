#include "tools/synthetic/Sampling.h"

#include <cmath>

namespace synthetic {

namespace {

// The albedo where a short ray against the normal meets the world.
std::array<std::uint8_t, 3> colourAt(const World &world, const Eigen::Vector3d &point, const Eigen::Vector3d &normal)
{
    Ray ray;
    ray.origin = point + 0.01 * normal;
    ray.direction = -normal;
    Colour albedo = Colour::Zero();
    world.albedoAlong(ray, albedo);
    return albedoBytes(albedo);
}

bool insideFootprint(const Box &box, double x, double y)
{
    return x > box.min.x() && x < box.max.x() && y > box.min.y() && y < box.max.y();
}

// Calls visit(u, v) on a grid of the given spacing over [0, lu] x [0, lv],
// both ends included.
template <typename Visit>
void grid(double lu, double lv, double spacing, const Visit &visit)
{
    const int nu = int(std::floor(lu / spacing + 1e-9)), nv = int(std::floor(lv / spacing + 1e-9));
    for (int j = 0; j <= nv; ++j)
        for (int i = 0; i <= nu; ++i)
            visit(i * spacing, j * spacing);
}

} // namespace

std::vector<OrientedSample> sampleWorld(const World &world, const Eigen::Vector2d &min, const Eigen::Vector2d &max,
                                        double spacing)
{
    std::vector<OrientedSample> samples;
    const auto add = [&](const Eigen::Vector3d &p, const Eigen::Vector3d &n) {
        samples.push_back({p, n, colourAt(world, p, n)});
    };
    const double h = 1e-4;
    grid(max.x() - min.x(), max.y() - min.y(), spacing, [&](double u, double v) {
        const double x = min.x() + u, y = min.y() + v;
        for (const Box &box : world.boxes)
            if (insideFootprint(box, x, y))
                return;
        const double dx = (world.groundHeight(x + h, y) - world.groundHeight(x - h, y)) / (2 * h);
        const double dy = (world.groundHeight(x, y + h) - world.groundHeight(x, y - h)) / (2 * h);
        add(Eigen::Vector3d(x, y, world.groundHeight(x, y)), Eigen::Vector3d(-dx, -dy, 1.0).normalized());
    });
    for (const Box &box : world.boxes) {
        const Eigen::Vector3d size = box.max - box.min;
        grid(size.x(), size.y(), spacing, [&](double u, double v) {
            add(Eigen::Vector3d(box.min.x() + u, box.min.y() + v, box.max.z()), Eigen::Vector3d::UnitZ());
        });
        grid(size.x(), size.z(), spacing, [&](double u, double v) {
            add(Eigen::Vector3d(box.min.x() + u, box.min.y(), box.min.z() + v), -Eigen::Vector3d::UnitY());
            add(Eigen::Vector3d(box.min.x() + u, box.max.y(), box.min.z() + v), Eigen::Vector3d::UnitY());
        });
        grid(size.y(), size.z(), spacing, [&](double u, double v) {
            add(Eigen::Vector3d(box.min.x(), box.min.y() + u, box.min.z() + v), -Eigen::Vector3d::UnitX());
            add(Eigen::Vector3d(box.max.x(), box.min.y() + u, box.min.z() + v), Eigen::Vector3d::UnitX());
        });
    }
    return samples;
}

} // namespace synthetic
