#include "camera/mvg/geometry/RigidTransformationSrt.h"

#include <Eigen/Geometry>
#include <Eigen/SVD>

#include <cmath>
#include <limits>

namespace mvg::geometry {

namespace {

using Vector7d = Eigen::Matrix<double, 7, 1>;

// Parameters: log scale, rotation vector (angle-axis), translation.
Eigen::Matrix3d rotationFromVector(const Eigen::Vector3d &v)
{
    const double angle = v.norm();
    if (angle < 1e-300)
        return Eigen::Matrix3d::Identity();
    return Eigen::AngleAxisd(angle, v / angle).toRotationMatrix();
}

Eigen::VectorXd residuals(const Eigen::MatrixXd &x1, const Eigen::MatrixXd &x2, const Vector7d &p)
{
    const Eigen::Matrix3d sr = std::exp(p(0)) * rotationFromVector(p.segment<3>(1));
    const Eigen::MatrixXd fitted = (sr * x1).colwise() + p.segment<3>(4);
    const Eigen::MatrixXd difference = x2 - fitted;
    return Eigen::Map<const Eigen::VectorXd>(difference.data(), difference.size());
}

} // namespace

bool FindRTS(const Eigen::MatrixXd &x1, const Eigen::MatrixXd &x2, double *S, Eigen::Vector3d *t,
             Eigen::Matrix3d *R)
{
    if (x1.rows() != 3 || x2.rows() != 3 || x1.cols() != x2.cols() || x1.cols() < 3)
        return false;
    const Eigen::Vector3d mean1 = x1.rowwise().mean();
    const Eigen::Vector3d mean2 = x2.rowwise().mean();
    const Eigen::MatrixXd c1 = x1.colwise() - mean1;
    const Eigen::MatrixXd c2 = x2.colwise() - mean2;
    const Eigen::Matrix3d covariance = c2 * c1.transpose();
    Eigen::JacobiSVD<Eigen::Matrix3d> svd(covariance, Eigen::ComputeFullU | Eigen::ComputeFullV);
    const Eigen::Vector3d sigma = svd.singularValues();
    Eigen::Matrix3d flip = Eigen::Matrix3d::Identity();
    if (svd.matrixU().determinant() * svd.matrixV().determinant() < 0.0) {
        // For planar point sets the last singular direction is undetermined and
        // its sign may be chosen freely; otherwise the best fit is a reflection.
        if (sigma(2) > 1e-9 * sigma(0))
            return false;
        flip(2, 2) = -1.0;
    }
    const Eigen::Matrix3d rotation = svd.matrixU() * flip * svd.matrixV().transpose();
    const double variance1 = c1.squaredNorm();
    if (!(variance1 > 0.0))
        return false;
    const double scale = (sigma.asDiagonal() * flip).trace() / variance1;
    // The scale is the cube root of the determinant of the linear part S * R.
    const double determinant = std::pow(scale, 3) * rotation.determinant();
    if (!(determinant > 0.0) || std::cbrt(determinant) < std::numeric_limits<double>::epsilon())
        return false;
    *S = std::cbrt(determinant);
    *R = rotation;
    *t = mean2 - *S * rotation * mean1;
    return true;
}

void Refine_RTS(const Eigen::MatrixXd &x1, const Eigen::MatrixXd &x2, double *S, Eigen::Vector3d *t,
                Eigen::Matrix3d *R)
{
    if (x1.cols() != x2.cols() || x1.rows() != 3 || x2.rows() != 3 || !(*S > 0.0))
        return;
    const Eigen::AngleAxisd start(*R);
    Vector7d p;
    p << std::log(*S), start.axis() * start.angle(), *t;
    Eigen::VectorXd r = residuals(x1, x2, p);
    double cost = r.squaredNorm();
    double lambda = 1e-3;
    for (int iteration = 0; iteration < 100; ++iteration) {
        Eigen::MatrixXd jacobian(r.size(), 7);
        for (int k = 0; k < 7; ++k) {
            const double h = 1e-7 * std::max(1.0, std::abs(p(k)));
            Vector7d q = p;
            q(k) += h;
            jacobian.col(k) = (residuals(x1, x2, q) - r) / h;
        }
        const Eigen::Matrix<double, 7, 7> jtj = jacobian.transpose() * jacobian;
        const Vector7d jtr = jacobian.transpose() * r;
        bool improved = false;
        while (lambda < 1e12) {
            Eigen::Matrix<double, 7, 7> damped = jtj;
            damped.diagonal() *= 1.0 + lambda;
            const Vector7d step = damped.ldlt().solve(-jtr);
            const Vector7d candidate = p + step;
            const Eigen::VectorXd rc = residuals(x1, x2, candidate);
            const double candidateCost = rc.squaredNorm();
            if (std::isfinite(candidateCost) && candidateCost < cost) {
                const double gain = cost - candidateCost;
                p = candidate;
                r = rc;
                cost = candidateCost;
                lambda = std::max(lambda * 0.1, 1e-12);
                improved = gain > 1e-15 * (1.0 + cost);
                break;
            }
            lambda *= 10.0;
        }
        if (!improved)
            break;
    }
    *S = std::exp(p(0));
    *R = rotationFromVector(p.segment<3>(1));
    *t = p.segment<3>(4);
}

} // namespace mvg::geometry
