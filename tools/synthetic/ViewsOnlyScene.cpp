#include "tools/synthetic/ViewsOnlyScene.h"

#include "tools/synthetic/Noise.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>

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
bool footprint(const Intrinsics &camera, const Pose &pose, const Terrain &terrain, Eigen::Vector2d &low,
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
            if (!terrain.intersect(ray, 1e5, distance))
                return false;
            const Eigen::Vector2d p = (ray.origin + distance * ray.direction).head<2>();
            low = low.cwiseMin(p);
            high = high.cwiseMax(p);
        }
    }
    return true;
}

std::array<std::uint8_t, 3> groundColour(const Eigen::Vector3d &p)
{
    const double shade = fractalNoise(p.x(), p.y(), 3.0, 4, 5);
    const auto level = [&](double base) { return static_cast<std::uint8_t>(std::lround(255.0 * base * (0.5 + shade))); };
    return {level(0.45), level(0.50), level(0.30)};
}

} // namespace

ViewsOnlyScene makeViewsOnlyScene(const ViewsOnlyOptions &options)
{
    ViewsOnlyScene scene;
    SceneTruth &truth = scene.truth;
    Random random(options.seed);
    const Intrinsics &camera = options.camera;
    truth.cameras = {camera};

    const std::vector<Shot> shots = fly(camera, options.flight, options.terrain, random);
    for (std::size_t i = 0; i < shots.size(); ++i) {
        ViewTruth view;
        char name[32];
        std::snprintf(name, sizeof name, "view_%04zu", i);
        view.name = name;
        view.pose = shots[i].pose;
        view.time = shots[i].time;
        view.telemetry = makeTelemetry(view.pose, options.telemetry, random);
        truth.views.push_back(view);
    }
    setGeographic(truth);
    const int viewCount = static_cast<int>(truth.views.size());

    // Surface points: rays through random pixels of every view.
    for (int v = 0; v < viewCount; ++v) {
        for (int k = 0; k < options.pointsPerView; ++k) {
            const Eigen::Vector2d pixel(random.uniform(-0.5, camera.width - 0.5),
                                        random.uniform(-0.5, camera.height - 0.5));
            const Ray ray = pixelRay(camera, truth.views[v].pose, pixel);
            double distance;
            if (!options.terrain.intersect(ray, 1e5, distance))
                continue;
            SurfacePoint point;
            point.position = ray.origin + distance * ray.direction;
            point.colour = groundColour(point.position);
            truth.points.push_back(point);
        }
    }

    // Exact observations: every view that images a point that the ground does not hide.
    double cell = 1.0;
    {
        Eigen::Vector2d low, high;
        if (viewCount > 0 && footprint(camera, truth.views[0].pose, options.terrain, low, high))
            cell = std::max(1.0, (high - low).maxCoeff() / 4.0);
    }
    const PointGrid grid(truth.points, cell);
    std::vector<int> candidates;
    for (int v = 0; v < viewCount; ++v) {
        const Pose &pose = truth.views[v].pose;
        Eigen::Vector2d low, high;
        if (!footprint(camera, pose, options.terrain, low, high)) {
            low = Eigen::Vector2d::Constant(-1e9);
            high = Eigen::Vector2d::Constant(1e9);
        }
        grid.collect(low, high, candidates);
        for (const int p : candidates) {
            SurfacePoint &point = truth.points[p];
            Eigen::Vector2d pixel;
            if (!projectPoint(camera, pose, point.position, pixel) || !camera.contains(pixel))
                continue;
            const Eigen::Vector3d origin = pose.centreAt(camera.timeAtRow(pixel.y()));
            const Eigen::Vector3d toPoint = point.position - origin;
            const double length = toPoint.norm();
            double hit;
            if (options.terrain.intersect({origin, toPoint / length}, length - 1e-3, hit))
                continue;
            point.observations.push_back({v, pixel});
        }
    }

    // Keypoints: the observations with noise, shuffled per view.
    scene.keypoints.assign(viewCount, {});
    std::vector<std::vector<std::uint32_t>> keypointOf(truth.points.size());
    for (std::size_t p = 0; p < truth.points.size(); ++p) {
        for (const Observation &observation : truth.points[p].observations) {
            Keypoint keypoint;
            keypoint.point = static_cast<int>(p);
            keypoint.position = observation.pixel + Eigen::Vector2d(random.normal(options.pixelNoise),
                                                                    random.normal(options.pixelNoise));
            scene.keypoints[observation.view].push_back(keypoint);
        }
    }
    for (int v = 0; v < viewCount; ++v) {
        std::vector<Keypoint> &list = scene.keypoints[v];
        for (std::size_t i = list.size(); i > 1; --i)
            std::swap(list[i - 1], list[random.below(static_cast<std::uint32_t>(i))]);
    }
    // Index of each observation's keypoint, in observation order.
    {
        std::vector<std::unordered_map<int, std::uint32_t>> index(viewCount);
        for (int v = 0; v < viewCount; ++v)
            for (std::size_t k = 0; k < scene.keypoints[v].size(); ++k)
                index[v][scene.keypoints[v][k].point] = static_cast<std::uint32_t>(k);
        for (std::size_t p = 0; p < truth.points.size(); ++p)
            for (const Observation &observation : truth.points[p].observations)
                keypointOf[p].push_back(index[observation.view].at(static_cast<int>(p)));
    }

    // True matches of every pair with enough common points.
    std::map<ViewPair, std::vector<Match>> all;
    for (std::size_t p = 0; p < truth.points.size(); ++p) {
        const auto &observations = truth.points[p].observations;
        for (std::size_t a = 0; a < observations.size(); ++a)
            for (std::size_t b = a + 1; b < observations.size(); ++b)
                all[{static_cast<std::uint32_t>(observations[a].view), static_cast<std::uint32_t>(observations[b].view)}]
                    .push_back({keypointOf[p][a], keypointOf[p][b], false});
    }
    for (auto &entry : all) {
        if (static_cast<int>(entry.second.size()) < options.minCommonPoints)
            continue;
        std::vector<Match> &matches = entry.second;
        const std::vector<Keypoint> &second = scene.keypoints[entry.first.second];
        std::vector<std::uint32_t> order(matches.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = static_cast<std::uint32_t>(i);
        const auto wrongCount = static_cast<std::size_t>(std::lround(options.wrongMatchShare * matches.size()));
        for (std::size_t i = 0; i < wrongCount && i < order.size(); ++i) {
            std::swap(order[i], order[i + random.below(static_cast<std::uint32_t>(order.size() - i))]);
            Match &match = matches[order[i]];
            const int truePoint = second[match.second].point;
            if (second.size() < 2)
                break;
            std::uint32_t other;
            do
                other = random.below(static_cast<std::uint32_t>(second.size()));
            while (second[other].point == truePoint);
            match.second = other;
            match.wrong = true;
        }
        scene.matches.insert(entry);
    }

    // Wholly wrong pairs: views that share too little, given random matches.
    for (int attempt = 0; attempt < 100 * options.wrongPairs &&
                          static_cast<int>(scene.wrongPairs.size()) < options.wrongPairs && viewCount > 1;
         ++attempt) {
        std::uint32_t a = random.below(viewCount);
        std::uint32_t b = random.below(viewCount);
        if (a == b)
            continue;
        if (a > b)
            std::swap(a, b);
        const ViewPair pair(a, b);
        if (scene.matches.count(pair) || scene.keypoints[a].empty() || scene.keypoints[b].empty())
            continue;
        std::vector<Match> matches;
        const int count = 2 * std::max(options.minCommonPoints, 8);
        for (int i = 0; i < count; ++i) {
            Match match;
            match.first = random.below(static_cast<std::uint32_t>(scene.keypoints[a].size()));
            match.second = random.below(static_cast<std::uint32_t>(scene.keypoints[b].size()));
            match.wrong = scene.keypoints[a][match.first].point != scene.keypoints[b][match.second].point;
            matches.push_back(match);
        }
        scene.matches[pair] = matches;
        scene.wrongPairs.insert(pair);
    }
    return scene;
}

} // namespace synthetic
