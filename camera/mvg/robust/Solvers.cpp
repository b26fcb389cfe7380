#include "camera/mvg/robust/Solvers.h"

#include <Eigen/Dense>
#include <Eigen/Geometry>
#include <opengv/relative_pose/CentralRelativeAdapter.hpp>
#include <opengv/relative_pose/methods.hpp>

namespace mvg::robust {

void essentialFivePoint(const Mat3X &bearings1, const Mat3X &bearings2, std::vector<Eigen::Matrix3d> *essentials)
{
    if (bearings1.cols() < 5 || bearings2.cols() < 5)
        return;
    opengv::bearingVectors_t first, second;
    for (int i = 0; i < 5; ++i) {
        first.push_back(bearings1.col(i).normalized());
        second.push_back(bearings2.col(i).normalized());
    }
    // opengv's essential relates its first set on the left: passing the
    // second view first gives b2' E b1 = 0.
    opengv::relative_pose::CentralRelativeAdapter adapter(second, first);
    const opengv::essentials_t found = opengv::relative_pose::fivept_nister(adapter);
    for (const auto &E : found)
        if (E.allFinite())
            essentials->push_back(E);
}

namespace {

// Similarity that moves the centroid to 0 and the mean distance to sqrt(2).
Eigen::Matrix3d normaliser(const Mat2X &x)
{
    const Eigen::Vector2d mean = x.rowwise().mean();
    const double spread = (x.colwise() - mean).colwise().norm().mean();
    const double scale = spread > 0 ? std::sqrt(2.0) / spread : 1.0;
    Eigen::Matrix3d T = Eigen::Matrix3d::Identity();
    T(0, 0) = T(1, 1) = scale;
    T.block<2, 1>(0, 2) = -scale * mean;
    return T;
}

} // namespace

void homographyFourPoint(const Mat2X &x1, const Mat2X &x2, std::vector<Eigen::Matrix3d> *homographies)
{
    const Eigen::Index n = x1.cols();
    if (n < 4 || x2.cols() != n)
        return;
    const Eigen::Matrix3d T1 = normaliser(x1);
    const Eigen::Matrix3d T2 = normaliser(x2);
    Eigen::MatrixXd A(2 * n, 9);
    for (Eigen::Index i = 0; i < n; ++i) {
        const Eigen::Vector3d p = T1 * x1.col(i).homogeneous();
        const Eigen::Vector3d q = T2 * x2.col(i).homogeneous();
        A.row(2 * i) << 0, 0, 0, -p.transpose(), q.y() * p.transpose();
        A.row(2 * i + 1) << p.transpose(), 0, 0, 0, -q.x() * p.transpose();
    }
    Eigen::JacobiSVD<Eigen::MatrixXd> svd(A, Eigen::ComputeFullV);
    const Eigen::VectorXd singular = svd.singularValues();
    // Four points on a line (or repeated) leave a second null direction.
    if (singular.size() >= 8 && singular(7) < 1e-10 * singular(0))
        return;
    const Eigen::Matrix<double, 9, 1> h = svd.matrixV().col(8);
    const Eigen::Matrix3d Hn = Eigen::Map<const Eigen::Matrix<double, 3, 3, Eigen::RowMajor>>(h.data());
    Eigen::Matrix3d H = T2.inverse() * Hn * T1;
    if (std::abs(H(2, 2)) > 1e-12)
        H /= H(2, 2);
    if (H.allFinite())
        homographies->push_back(H);
}

namespace {

// Depths (in the first and second camera) of the point seen along b1 and b2.
bool triangulatedDepths(const Eigen::Matrix3d &R, const Eigen::Vector3d &t, const Eigen::Vector3d &b1,
                        const Eigen::Vector3d &b2, double *d1, double *d2)
{
    // d2 b2 = d1 R b1 + t, solved in least squares for (d1, d2).
    Eigen::Matrix<double, 3, 2> A;
    A.col(0) = R * b1;
    A.col(1) = -b2;
    const Eigen::Vector2d depths = A.colPivHouseholderQr().solve(-t);
    *d1 = depths(0);
    *d2 = depths(1);
    return depths.allFinite();
}

} // namespace

bool relativePoseFromEssential(const Eigen::Matrix3d &E, const Mat3X &bearings1, const Mat3X &bearings2,
                               Eigen::Matrix3d *R, Eigen::Vector3d *t)
{
    Eigen::JacobiSVD<Eigen::Matrix3d> svd(E, Eigen::ComputeFullU | Eigen::ComputeFullV);
    Eigen::Matrix3d U = svd.matrixU();
    Eigen::Matrix3d V = svd.matrixV();
    if (U.determinant() < 0)
        U.col(2) *= -1;
    if (V.determinant() < 0)
        V.col(2) *= -1;
    Eigen::Matrix3d W;
    W << 0, -1, 0, 1, 0, 0, 0, 0, 1;
    const Eigen::Matrix3d rotations[2] = {U * W * V.transpose(), U * W.transpose() * V.transpose()};
    const Eigen::Vector3d translations[2] = {U.col(2), -U.col(2)};
    int bestCount = 0;
    for (const auto &candidateR : rotations)
        for (const auto &candidateT : translations) {
            int count = 0;
            for (Eigen::Index i = 0; i < bearings1.cols(); ++i) {
                double d1, d2;
                if (triangulatedDepths(candidateR, candidateT, bearings1.col(i), bearings2.col(i), &d1, &d2) &&
                    d1 > 0 && d2 > 0)
                    ++count;
            }
            if (count > bestCount) {
                bestCount = count;
                *R = candidateR;
                *t = candidateT;
            }
        }
    return bestCount > 0;
}

namespace {

Eigen::Matrix3d skew(const Eigen::Vector3d &v)
{
    Eigen::Matrix3d m;
    m << 0, -v.z(), v.y(), v.z(), 0, -v.x(), -v.y(), v.x(), 0;
    return m;
}

// Sampson distances of every pair under the pose moved by delta (rotation
// vector, then two steps across the translation direction).
Eigen::VectorXd sampsonResiduals(const Mat2X &x1, const Mat2X &x2, const Eigen::Matrix3d &K1Inverse,
                                 const Eigen::Matrix3d &K2InverseT, const Eigen::Matrix3d &R,
                                 const Eigen::Vector3d &t, const Eigen::Vector3d &e1, const Eigen::Vector3d &e2,
                                 const Eigen::Matrix<double, 5, 1> &delta)
{
    const Eigen::Vector3d omega = delta.head<3>();
    const double angle = omega.norm();
    const Eigen::Matrix3d dR =
        angle > 0 ? Eigen::AngleAxisd(angle, omega / angle).toRotationMatrix() : Eigen::Matrix3d::Identity();
    const Eigen::Vector3d moved = (t + delta(3) * e1 + delta(4) * e2).normalized();
    const Eigen::Matrix3d F = K2InverseT * skew(moved) * dR * R * K1Inverse;
    Eigen::VectorXd r(x1.cols());
    for (Eigen::Index i = 0; i < x1.cols(); ++i) {
        const Eigen::Vector3d p = x1.col(i).homogeneous(), q = x2.col(i).homogeneous();
        const Eigen::Vector3d Fp = F * p, Ftq = F.transpose() * q;
        const double denominator = Fp.head<2>().squaredNorm() + Ftq.head<2>().squaredNorm();
        r(i) = denominator > 0 ? q.dot(Fp) / std::sqrt(denominator) : 0.0;
    }
    return r;
}

} // namespace

bool refineRelativePose(const Mat2X &x1, const Mat2X &x2, const Eigen::Matrix3d &K1, const Eigen::Matrix3d &K2,
                        Eigen::Matrix3d *R, Eigen::Vector3d *t)
{
    if (x1.cols() < 5 || x2.cols() != x1.cols())
        return false;
    const Eigen::Matrix3d K1Inverse = K1.inverse();
    const Eigen::Matrix3d K2InverseT = K2.inverse().transpose();
    Eigen::Matrix3d rotation = *R;
    Eigen::Vector3d translation = t->normalized();
    double lambda = 1e-3;
    using Vec5 = Eigen::Matrix<double, 5, 1>;
    for (int iteration = 0; iteration < 30; ++iteration) {
        Eigen::Vector3d e1 = translation.unitOrthogonal();
        Eigen::Vector3d e2 = translation.cross(e1);
        const Eigen::VectorXd r0 = sampsonResiduals(x1, x2, K1Inverse, K2InverseT, rotation, translation, e1, e2, Vec5::Zero());
        Eigen::MatrixXd J(r0.size(), 5);
        for (int k = 0; k < 5; ++k) {
            Vec5 step = Vec5::Zero();
            step(k) = 1e-7;
            J.col(k) = (sampsonResiduals(x1, x2, K1Inverse, K2InverseT, rotation, translation, e1, e2, step) - r0) / 1e-7;
        }
        const Eigen::Matrix<double, 5, 5> JtJ = J.transpose() * J;
        const Vec5 Jtr = J.transpose() * r0;
        bool improved = false;
        while (lambda < 1e8) {
            Eigen::Matrix<double, 5, 5> A = JtJ;
            A.diagonal() *= 1.0 + lambda;
            const Vec5 delta = -A.ldlt().solve(Jtr);
            if (!delta.allFinite())
                return false;
            const Eigen::VectorXd r1 =
                sampsonResiduals(x1, x2, K1Inverse, K2InverseT, rotation, translation, e1, e2, delta);
            if (r1.squaredNorm() < r0.squaredNorm()) {
                const double angle = delta.head<3>().norm();
                if (angle > 0)
                    rotation = Eigen::AngleAxisd(angle, delta.head<3>() / angle).toRotationMatrix() * rotation;
                translation = (translation + delta(3) * e1 + delta(4) * e2).normalized();
                lambda = std::max(lambda / 10, 1e-9);
                improved = delta.norm() > 1e-12;
                break;
            }
            lambda *= 10;
        }
        if (!improved)
            break;
    }
    *R = rotation;
    *t = translation;
    return true;
}

void robustHomographyRefit(const Mat2X &x1, const Mat2X &x2, const std::vector<std::uint32_t> &inliers,
                           Eigen::Matrix3d *H)
{
    Mat2X a(2, Eigen::Index(inliers.size())), b(2, Eigen::Index(inliers.size()));
    for (std::size_t k = 0; k < inliers.size(); ++k) {
        a.col(Eigen::Index(k)) = x1.col(inliers[k]);
        b.col(Eigen::Index(k)) = x2.col(inliers[k]);
    }
    std::vector<Eigen::Matrix3d> fitted;
    homographyFourPoint(a, b, &fitted);
    if (!fitted.empty())
        *H = fitted.front();
}

} // namespace mvg::robust
