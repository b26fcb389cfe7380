#include "tests/align/SyntheticDirectionMaps.h"

#include <Eigen/Geometry>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>
#include <vector>

namespace korvenda::test {
namespace {

constexpr double kDeg = 3.14159265358979323846 / 180.0;

Eigen::Vector3d randomUnit(std::mt19937 &rng)
{
    std::normal_distribution<double> normal;
    Eigen::Vector3d v;
    do
        v = Eigen::Vector3d(normal(rng), normal(rng), normal(rng));
    while (v.norm() < 1e-9);
    return v.normalized();
}

Eigen::Vector3d perturb(const Eigen::Vector3d &v, double sigmaDeg, std::mt19937 &rng)
{
    if (sigmaDeg <= 0.0)
        return v;
    Eigen::Vector3d axis = v.cross(randomUnit(rng)).normalized();
    std::normal_distribution<double> normal(0.0, sigmaDeg * kDeg);
    return Eigen::AngleAxisd(normal(rng), axis) * v;
}

double angleDeg(const Eigen::Vector3d &a, const Eigen::Vector3d &b)
{
    return std::atan2(a.cross(b).norm(), a.dot(b)) / kDeg;
}

} // namespace

DirectionMap makeDirectionMap(const DirectionMapOptions &options)
{
    if (options.poses < 3 || options.neighbours < 2)
        throw std::invalid_argument("makeDirectionMap: at least 3 poses and 2 neighbours");
    std::mt19937 rng(options.seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const int n = options.poses;
    std::vector<Eigen::Vector3d> c(n);
    for (auto &p : c)
        p = Eigen::Vector3d(100.0 * unit(rng), 100.0 * unit(rng), 20.0 * unit(rng));

    DirectionMap map;
    const auto id = [](int i) { return static_cast<mvg::IndexT>(10 + 3 * i); };
    for (int i = 0; i < n; ++i)
        map.centres[id(i)] = c[i];

    std::set<std::pair<int, int>> edges;
    double nearestSum = 0.0;
    const int k = std::min(options.neighbours, n - 1);
    std::vector<std::pair<double, int>> dist(n);
    for (int i = 0; i < n; ++i)
    {
        for (int j = 0; j < n; ++j)
            dist[j] = {j == i ? std::numeric_limits<double>::infinity() : (c[j] - c[i]).squaredNorm(), j};
        std::partial_sort(dist.begin(), dist.begin() + k, dist.end());
        nearestSum += std::sqrt(dist[0].first);
        for (int q = 0; q < k; ++q)
            edges.insert(std::minmax(i, dist[q].second));
    }
    map.spacing = nearestSum / n;

    for (const auto &[a, b] : edges)
    {
        const Eigen::Vector3d truth = (c[b] - c[a]).normalized();
        Eigen::Vector3d stored = unit(rng) < options.outlierFraction ? randomUnit(rng) : perturb(truth, options.noiseDeg, rng);
        mvg::Pair key(id(a), id(b));
        const double error = angleDeg(stored, truth);
        if (!options.canonicalKeys && unit(rng) < 0.5)
        {
            key = mvg::Pair(id(b), id(a));
            stored = -stored;
        }
        map.directions[key] = stored;
        map.errorDeg[key] = error;
    }
    return map;
}

RayPairs makeRayPairs(const Eigen::Vector3d &c1, const Eigen::Vector3d &c2, int count, double depth, double noiseDeg,
                      double outlierFraction, std::uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_real_distribution<double> share(0.0, 1.0);
    const double baseline = (c2 - c1).norm();
    const Eigen::Vector3d mid = 0.5 * (c1 + c2);
    RayPairs rays;
    rays.first.resize(3, count);
    rays.second.resize(3, count);
    for (int i = 0; i < count; ++i)
    {
        const Eigen::Vector3d X = mid + baseline * Eigen::Vector3d(depth * unit(rng), depth * unit(rng),
                                                                   depth * (1.0 + 0.5 * unit(rng)));
        rays.first.col(i) = perturb((X - c1).normalized(), noiseDeg, rng);
        rays.second.col(i) = share(rng) < outlierFraction ? randomUnit(rng) : perturb((X - c2).normalized(), noiseDeg, rng);
    }
    return rays;
}

PlacementError placementError(const std::map<mvg::IndexT, Eigen::Vector3d> &truth,
                              const std::map<mvg::IndexT, Eigen::Vector3d> &located, double spacing)
{
    Eigen::Vector3d meanT = Eigen::Vector3d::Zero(), meanL = Eigen::Vector3d::Zero();
    for (const auto &[id, p] : truth)
    {
        meanT += p;
        meanL += located.at(id);
    }
    meanT /= static_cast<double>(truth.size());
    meanL /= static_cast<double>(truth.size());
    double num = 0.0, den = 0.0;
    for (const auto &[id, p] : truth)
    {
        const Eigen::Vector3d l = located.at(id) - meanL;
        num += l.dot(p - meanT);
        den += l.squaredNorm();
    }
    const double scale = den > 0.0 ? num / den : 0.0;
    std::vector<double> errors;
    for (const auto &[id, p] : truth)
        errors.push_back((scale * (located.at(id) - meanL) - (p - meanT)).norm() / spacing);
    std::sort(errors.begin(), errors.end());
    return {errors.back(), errors[errors.size() / 2]};
}

} // namespace korvenda::test
