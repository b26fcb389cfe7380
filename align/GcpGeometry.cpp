#include "align/GcpGeometry.h"

#include "align/LandmarkTriangulation.h"

#include <Eigen/Geometry>
#include <Eigen/SVD>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>

namespace {

double polylineLength(const Eigen::Matrix3Xd &points)
{
    double length = 0.0;
    for (Eigen::Index i = 1; i < points.cols(); ++i)
        length += (points.col(i) - points.col(i - 1)).norm();
    return length;
}

double rayAngle(const GcpRay &ray, const Eigen::Vector3d &point)
{
    const Eigen::Vector3d towards = point - ray.centre;
    const double norm = towards.norm();
    if (!(norm > 0.0))
        return M_PI / 2.0;
    return std::acos(std::clamp(ray.direction.dot(towards) / norm, -1.0, 1.0));
}

} // namespace

Eigen::Matrix4d estimatePathLengthSimilarity(const Eigen::Matrix3Xd &source, const Eigen::Matrix3Xd &target)
{
    Eigen::Matrix4d result = Eigen::Matrix4d::Identity();
    if (source.cols() != target.cols() || source.cols() < 2)
        return result;
    const double sourceLength = polylineLength(source);
    const double targetLength = polylineLength(target);
    if (!(sourceLength > 0.0) || !(targetLength > 0.0))
        return result;
    const double scale = targetLength / sourceLength;
    const Eigen::Vector3d sourceMean = source.rowwise().mean();
    const Eigen::Vector3d targetMean = target.rowwise().mean();
    const Eigen::Matrix3Xd sourceCentred = (source.colwise() - sourceMean) * scale;
    const Eigen::Matrix3Xd targetCentred = target.colwise() - targetMean;
    const Eigen::JacobiSVD<Eigen::Matrix3d> svd(sourceCentred * targetCentred.transpose(),
                                                Eigen::ComputeFullU | Eigen::ComputeFullV);
    Eigen::Matrix3d v = svd.matrixV();
    if ((v * svd.matrixU().transpose()).determinant() < 0.0)
        v.col(2) *= -1.0;
    const Eigen::Matrix3d rotation = v * svd.matrixU().transpose();
    result.topLeftCorner<3, 3>() = scale * rotation;
    result.topRightCorner<3, 1>() = targetMean - scale * rotation * sourceMean;
    return result;
}

Eigen::Vector3d meanTransformedOffset(const std::vector<Eigen::Vector3d> &fitSource,
                                      const std::vector<Eigen::Vector3d> &fitTarget,
                                      const std::vector<Eigen::Vector3d> &source,
                                      const std::vector<Eigen::Vector3d> &target)
{
    Eigen::Matrix3Xd from(3, static_cast<Eigen::Index>(fitSource.size()));
    Eigen::Matrix3Xd to(3, static_cast<Eigen::Index>(fitTarget.size()));
    for (std::size_t i = 0; i < fitSource.size(); ++i)
        from.col(static_cast<Eigen::Index>(i)) = fitSource[i];
    for (std::size_t i = 0; i < fitTarget.size(); ++i)
        to.col(static_cast<Eigen::Index>(i)) = fitTarget[i];
    const Eigen::Matrix4d transform = estimatePathLengthSimilarity(from, to);
    Eigen::Vector3d sum = Eigen::Vector3d::Zero();
    const double count = static_cast<double>(source.size());
    for (std::size_t i = 0; i < source.size(); ++i)
        sum += (target[i] - transformPoint(transform, source[i])) / count;
    return sum;
}

Eigen::Matrix4d inverseAffine(const Eigen::Matrix4d &transform)
{
    const Eigen::Matrix3d linear = transform.topLeftCorner<3, 3>();
    Eigen::Matrix3d cofactors;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            const int r1 = (r + 1) % 3, r2 = (r + 2) % 3, c1 = (c + 1) % 3, c2 = (c + 2) % 3;
            cofactors(r, c) = linear(r1, c1) * linear(r2, c2) - linear(r1, c2) * linear(r2, c1);
        }
    const Eigen::Matrix3d inverse = cofactors.transpose() / linear.determinant();
    Eigen::Matrix4d result = Eigen::Matrix4d::Identity();
    result.topLeftCorner<3, 3>() = inverse;
    result.topRightCorner<3, 1>() = -inverse * transform.topRightCorner<3, 1>();
    return result;
}

bool intersectRayPlane(const Eigen::Vector3d &origin, const Eigen::Vector3d &direction,
                       const Eigen::Vector3d &normal, double offset, Eigen::Vector3d *point)
{
    const double denominator = normal.dot(direction);
    // A ray within a millionth of a radian of the plane meets it nowhere useful.
    if (!(std::abs(denominator) > 1e-6 * direction.norm() * normal.norm()))
        return false;
    const double t = -(offset + normal.dot(origin)) / denominator;
    const Eigen::Vector3d result = origin + t * direction;
    if (!(t > 0.0) || !result.allFinite())
        return false;
    *point = result;
    return true;
}

Eigen::Vector3d triangulateRobust(const std::vector<GcpRay> &rays, double threshold, double failureProbability,
                                  const Eigen::Vector3d &point, std::vector<std::size_t> *inliers,
                                  std::size_t *inlierCount)
{
    if (inliers)
        inliers->clear();
    std::size_t bestCount = 0;
    Eigen::Vector3d best = point;
    const std::size_t n = rays.size();
    if (n > 1) {
        std::vector<std::size_t> indices(n);
        std::iota(indices.begin(), indices.end(), 0);
        std::mt19937 random;
        std::size_t limit = 100;
        for (std::size_t iteration = 0; iteration < limit && iteration < 4096;) {
            for (std::size_t k = 0; k < 2; ++k) {
                std::uniform_int_distribution<std::size_t> draw(k, n - 1);
                std::swap(indices[k], indices[draw(random)]);
            }
            ++iteration;
            const GcpRay &a = rays[indices[0]];
            const GcpRay &b = rays[indices[1]];
            Eigen::Vector3d candidate;
            if (!triangulateAlgebraic({a.bearing, b.bearing}, {a.matrix, b.matrix}, candidate))
                continue;
            std::vector<std::size_t> candidateInliers;
            for (std::size_t j = 0; j < n; ++j)
                if (rayAngle(rays[j], candidate) < threshold)
                    candidateInliers.push_back(j);
            if (candidateInliers.size() > bestCount) {
                bestCount = candidateInliers.size();
                best = candidate;
                if (inliers)
                    *inliers = candidateInliers;
            }
            const double ratio = static_cast<double>(bestCount) / static_cast<double>(n);
            if (ratio > 0.0)
                limit = ratio >= 1.0 ? 0
                                     : static_cast<std::size_t>(std::floor(std::log(failureProbability) /
                                                                           std::log(1.0 - ratio * ratio)));
        }
    }
    if (inlierCount)
        *inlierCount = bestCount;
    return best;
}
