#include "align/averaging/ACDInternal.h"

#include <Eigen/LU>
#include <Eigen/SVD>

#include <algorithm>
#include <cmath>

namespace mvg::sfm::acd {

bool IsFinite(const Matrix3d &M)
{
    for (int k = 0; k < 9; ++k)
        if (!std::isfinite(M.data()[k]))
            return false;
    return true;
}

Matrix3d CofactorInverse(const Matrix3d &M, double *det)
{
    Matrix3d adj;
    adj(0, 0) = M(1, 1) * M(2, 2) - M(1, 2) * M(2, 1);
    adj(0, 1) = M(0, 2) * M(2, 1) - M(0, 1) * M(2, 2);
    adj(0, 2) = M(0, 1) * M(1, 2) - M(0, 2) * M(1, 1);
    adj(1, 0) = M(1, 2) * M(2, 0) - M(1, 0) * M(2, 2);
    adj(1, 1) = M(0, 0) * M(2, 2) - M(0, 2) * M(2, 0);
    adj(1, 2) = M(0, 2) * M(1, 0) - M(0, 0) * M(1, 2);
    adj(2, 0) = M(1, 0) * M(2, 1) - M(1, 1) * M(2, 0);
    adj(2, 1) = M(0, 1) * M(2, 0) - M(0, 0) * M(2, 1);
    adj(2, 2) = M(0, 0) * M(1, 1) - M(0, 1) * M(1, 0);
    const double d = M(0, 0) * adj(0, 0) + M(0, 1) * adj(1, 0) + M(0, 2) * adj(2, 0);
    if (det)
        *det = d;
    return adj / d;
}

Vector3d RotationLog(const Matrix3d &M)
{
    const double cosTheta = (M.trace() - 1.0) * 0.5;
    const Vector3d v(M(2, 1) - M(1, 2), M(0, 2) - M(2, 0), M(1, 0) - M(0, 1));
    double theta = M_PI;
    if (!(cosTheta < -1.0)) {
        if (cosTheta > 1.0)
            return 0.5 * v;
        theta = std::acos(cosTheta);
        if (theta < 1e-8)
            return 0.5 * v;
        // Near π, rounding of the trace moves acos by up to ~1e-8, so the skew
        // part is noise there until sin θ is well above that; take the diagonal.
        const double s = std::sin(theta);
        if (theta < M_PI_2 || std::abs(s) >= 1e-4)
            return (theta / (2.0 * s)) * v;
    }
    // Near π the axis comes from the largest diagonal entry and its row of the
    // symmetric part (the skew part of the row is of order sin θ).
    int k = M(1, 1) >= M(0, 0) ? 1 : 0;
    if (M(2, 2) >= M(k, k))
        k = 2;
    Vector3d axis = Vector3d::Zero();
    const double t = (M(k, k) + 1.0) * 0.5;
    if (t > 0.0) {
        const double r = std::sqrt(t);
        axis[k] = r;
        if (r > 0.0)
            for (int o = 0; o < 3; ++o)
                if (o != k)
                    axis[o] = 0.5 * (M(k, o) + M(o, k)) / (2.0 * r);
    }
    const double n2 = axis.squaredNorm();
    if (n2 > 0.0)
        axis /= std::sqrt(n2);
    if (axis.dot(v) < 0.0)
        axis = -axis;
    return theta * axis;
}

Matrix3d RotationExp(const Vector3d &v)
{
    const double theta = v.norm();
    if (!(theta >= 2.220446049250313e-16))
        return Matrix3d::Identity();
    const Vector3d u = v / theta;
    Matrix3d skew;
    skew << 0.0, -u.z(), u.y(), u.z(), 0.0, -u.x(), -u.y(), u.x(), 0.0;
    return std::cos(theta) * Matrix3d::Identity() + (1.0 - std::cos(theta)) * (u * u.transpose())
           + std::sin(theta) * skew;
}

double RotationAngle(const Matrix3d &M)
{
    const double c = (M.trace() - 1.0) * 0.5;
    if (std::isnan(c))
        return M_PI;
    return std::acos(std::clamp(c, -1.0, 1.0));
}

Matrix3d GetRelativeRotation(const RelativeMap &map, IndexT a, IndexT b)
{
    auto it = map.find(Pair(std::min(a, b), std::max(a, b)));
    if (it == map.end())
        it = map.find(Pair(std::max(a, b), std::min(a, b)));
    if (it == map.end())
        return Matrix3d::Identity();
    return it->first.first == a ? Matrix3d(it->second.Rij) : Matrix3d(it->second.Rij.transpose());
}

Matrix3d GetPairInformation(const InformationMap &map, const RelativeRotation &relative)
{
    auto it = map.find(Pair(relative.i, relative.j));
    if (it != map.end())
        return it->second;
    it = map.find(Pair(relative.j, relative.i));
    if (it != map.end())
        return relative.Rij.transpose() * it->second * relative.Rij;
    return Matrix3d::Identity();
}

void AnchorFirstRotation(Rotations &rotations)
{
    if (rotations.empty())
        return;
    const Matrix3d T = rotations.front().transpose();
    for (Matrix3d &R : rotations)
        R = (R * T).eval();
}

namespace {

// The polar factor U·Vᵀ by Newton's iteration X ← (X + X^{-T}) / 2, which
// converges quadratically when det M > 0 and M is not near singular; false
// when it does not apply or does not settle.
bool polarFactorByNewton(const Matrix3d &M, Matrix3d &R)
{
    const double norm = M.norm();
    if (!(norm > 0.0) || !std::isfinite(norm))
        return false;
    Matrix3d X = (std::sqrt(3.0) / norm) * M;
    double det = 0.0;
    Matrix3d inverseT = CofactorInverse(X, &det).transpose();
    if (!(det > 1e-3))
        return false;
    for (int k = 0; k < 30; ++k) {
        const Matrix3d next = 0.5 * (X + inverseT);
        const double change = (next - X).squaredNorm();
        X = next;
        if (change < 1e-20) // the step was below 1e-10: the new iterate is exact to rounding
            break;
        if (k == 29)
            return false;
        inverseT = CofactorInverse(X, &det).transpose();
    }
    R = X;
    return true;
}

} // namespace

Matrix3d ProjectToRotation(const Matrix3d &M)
{
    Matrix3d R;
    if (polarFactorByNewton(M, R))
        return R;
    const Eigen::JacobiSVD<Matrix3d> svd(M, Eigen::ComputeFullU | Eigen::ComputeFullV);
    const Matrix3d &U = svd.matrixU();
    const Matrix3d &V = svd.matrixV();
    R = U * V.transpose();
    if (R.determinant() < 0.0)
        R = U * Eigen::Vector3d(1.0, 1.0, -1.0).asDiagonal() * V.transpose();
    return R;
}

} // namespace mvg::sfm::acd
