#include "camera/mvg/robust/LeastMedianPlane.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>

namespace mvg::robust {

Plane planeThroughThree(const Eigen::Vector3d &p0, const Eigen::Vector3d &p1, const Eigen::Vector3d &p2)
{
    const Eigen::Vector3d a = p2 - p0;
    const Eigen::Vector3d b = p1 - p0;
    Eigen::Vector3d n = a.cross(b);
    if (n.norm() <= a.norm() * b.norm() * std::numeric_limits<double>::epsilon()) {
        Eigen::Matrix<double, 2, 3> rows;
        rows.row(0) = a.transpose();
        rows.row(1) = b.transpose();
        Eigen::JacobiSVD<Eigen::Matrix<double, 2, 3>> svd(rows, Eigen::ComputeFullV);
        n = svd.matrixV().col(2);
    } else {
        n.normalize();
    }
    return {n, -p0.dot(n)};
}

Plane planeLeastSquares(const std::vector<Eigen::Vector3d> &points)
{
    Eigen::Vector3d centroid = Eigen::Vector3d::Zero();
    for (const auto &p : points)
        centroid += p;
    centroid /= double(points.size());
    Eigen::Matrix3d scatter = Eigen::Matrix3d::Zero();
    for (const auto &p : points)
        scatter += (p - centroid) * (p - centroid).transpose();
    const Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> solver(scatter);
    const Eigen::Vector3d n = solver.eigenvectors().col(0).normalized();
    return {n, -centroid.dot(n)};
}

bool leastMedianPlane(const std::vector<Eigen::Vector3d> &points, double outlierRatio, double probability,
                      Plane *plane)
{
    const std::size_t n = points.size();
    if (n < 3)
        return false;
    if (n == 3) {
        *plane = planeThroughThree(points[0], points[1], points[2]);
        return true;
    }
    const std::size_t iterations =
        std::size_t(std::floor(std::log(1.0 - probability) / std::log(1.0 - std::pow(1.0 - outlierRatio, 3))));
    const std::size_t rank = std::min(n - 1, std::max<std::size_t>(std::size_t(double(n) * (1.0 - outlierRatio)), 3));
    std::mt19937 random;
    std::vector<std::size_t> index(n);
    std::iota(index.begin(), index.end(), 0);
    std::vector<double> residuals(n);
    double bestScore = std::numeric_limits<double>::max();
    Plane best;
    for (std::size_t iteration = 0; iteration < std::max<std::size_t>(iterations, 1); ++iteration) {
        for (std::size_t i = 0; i < 3; ++i) {
            std::uniform_int_distribution<std::size_t> pick(i, n - 1);
            std::swap(index[i], index[pick(random)]);
        }
        const Plane candidate = planeThroughThree(points[index[0]], points[index[1]], points[index[2]]);
        for (std::size_t k = 0; k < n; ++k)
            residuals[k] = candidate.distance(points[k]);
        std::nth_element(residuals.begin(), residuals.begin() + std::ptrdiff_t(rank), residuals.end());
        if (residuals[rank] < bestScore) {
            bestScore = residuals[rank];
            best = candidate;
        }
    }
    std::vector<Eigen::Vector3d> inliers;
    for (const auto &p : points)
        if (best.distance(p) <= bestScore)
            inliers.push_back(p);
    *plane = inliers.size() >= 3 ? planeLeastSquares(inliers) : best;
    return true;
}

} // namespace mvg::robust
