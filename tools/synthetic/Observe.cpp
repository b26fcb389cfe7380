#include "tools/synthetic/Observe.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

namespace synthetic {

namespace {

// Points bucketed on a square grid of the ground plane.
class PointGrid
{
public:
    PointGrid(const std::vector<SurfacePoint> &points, double cell) : mCell(cell)
    {
        for (std::size_t i = 0; i < points.size(); ++i)
            mCells[key(cellOf(points[i].position.x()), cellOf(points[i].position.y()))].push_back(static_cast<int>(i));
    }

    // Appends the points of the cells that meet the box, in ascending index order.
    void collect(const Eigen::Vector2d &low, const Eigen::Vector2d &high, std::vector<int> &out) const
    {
        out.clear();
        const long long x0 = cellOf(low.x()), x1 = cellOf(high.x());
        const long long y0 = cellOf(low.y()), y1 = cellOf(high.y());
        if ((x1 - x0 + 1) * (y1 - y0 + 1) > static_cast<long long>(4 * mCells.size()) + 16) {
            for (const auto &cell : mCells)
                out.insert(out.end(), cell.second.begin(), cell.second.end());
        } else {
            for (long long x = x0; x <= x1; ++x)
                for (long long y = y0; y <= y1; ++y) {
                    const auto found = mCells.find(key(x, y));
                    if (found != mCells.end())
                        out.insert(out.end(), found->second.begin(), found->second.end());
                }
        }
        std::sort(out.begin(), out.end());
    }

private:
    long long cellOf(double v) const { return static_cast<long long>(std::floor(v / mCell)); }
    static long long key(long long x, long long y) { return (x << 32) ^ (y & 0xffffffffLL); }

    double mCell;
    std::unordered_map<long long, std::vector<int>> mCells;
};

// The ground box a view can see: rays through a ring of border pixels; the
// whole plane when a ray misses the ground.
bool footprint(const Intrinsics &camera, const Pose &pose, const Surface &surface, Eigen::Vector2d &low,
               Eigen::Vector2d &high)
{
    constexpr int kSteps = 8;
    low = Eigen::Vector2d::Constant(1e300);
    high = Eigen::Vector2d::Constant(-1e300);
    for (int i = 0; i <= kSteps; ++i) {
        for (int j = 0; j <= kSteps; ++j) {
            if (i != 0 && i != kSteps && j != 0 && j != kSteps)
                continue;
            const Eigen::Vector2d pixel(-0.5 + camera.width * double(i) / kSteps,
                                        -0.5 + camera.height * double(j) / kSteps);
            const Ray ray = pixelRay(camera, pose, pixel);
            double distance;
            if (!surface.intersect(ray, 1e5, distance))
                return false;
            const Eigen::Vector2d p = (ray.origin + distance * ray.direction).head<2>();
            low = low.cwiseMin(p);
            high = high.cwiseMax(p);
        }
    }
    return true;
}

} // namespace

bool observe(const Intrinsics &camera, const Pose &pose, const Surface &surface, const Eigen::Vector3d &point,
             Eigen::Vector2d &pixel)
{
    if (!projectPoint(camera, pose, point, pixel) || !camera.contains(pixel))
        return false;
    const Eigen::Vector3d origin = pose.centreAt(camera.type == CameraType::Spherical ? 0.0 : camera.timeAtRow(pixel.y()));
    const Eigen::Vector3d toPoint = point - origin;
    const double length = toPoint.norm();
    double hit;
    return !surface.intersect({origin, toPoint / length}, length - 1e-3, hit);
}

void addSurfacePoints(SceneTruth &truth, const Surface &surface, int pointsPerView, Random &random,
                      const ColourOf &colour)
{
    const int viewCount = static_cast<int>(truth.views.size());
    std::vector<SurfacePoint> points;
    // Rays through random pixels of every view.
    for (int v = 0; v < viewCount; ++v) {
        const Intrinsics &camera = truth.cameras.at(truth.views[v].camera);
        for (int k = 0; k < pointsPerView; ++k) {
            const Eigen::Vector2d pixel(random.uniform(-0.5, camera.width - 0.5),
                                        random.uniform(-0.5, camera.height - 0.5));
            const Ray ray = pixelRay(camera, truth.views[v].pose, pixel);
            double distance;
            if (!surface.intersect(ray, 1e5, distance))
                continue;
            SurfacePoint point;
            point.position = ray.origin + distance * ray.direction;
            point.colour = colour(ray, point.position);
            points.push_back(point);
        }
    }

    // Exact observations: every view that images the point unhidden.
    double cell = 1.0;
    Eigen::Vector2d low, high;
    if (viewCount > 0 &&
        footprint(truth.cameras.at(truth.views[0].camera), truth.views[0].pose, surface, low, high))
        cell = std::max(1.0, (high - low).maxCoeff() / 4.0);
    const PointGrid grid(points, cell);
    std::vector<int> candidates;
    for (int v = 0; v < viewCount; ++v) {
        const Intrinsics &camera = truth.cameras.at(truth.views[v].camera);
        const Pose &pose = truth.views[v].pose;
        if (!footprint(camera, pose, surface, low, high)) {
            low = Eigen::Vector2d::Constant(-1e9);
            high = Eigen::Vector2d::Constant(1e9);
        }
        grid.collect(low, high, candidates);
        for (const int p : candidates) {
            Eigen::Vector2d pixel;
            if (observe(camera, pose, surface, points[p].position, pixel))
                points[p].observations.push_back({v, pixel});
        }
    }
    truth.points.insert(truth.points.end(), points.begin(), points.end());
}

} // namespace synthetic
