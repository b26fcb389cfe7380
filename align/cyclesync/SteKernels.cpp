#include "align/cyclesync/SteKernels.h"

#include <Eigen/Eigenvalues>
#include <Eigen/LU>

#include <algorithm>
#include <limits>

namespace align {

Eigen::Vector3d &NormalizeOrCopy(Eigen::Vector3d &out, const Eigen::Vector3d &in)
{
    const double sq = in.squaredNorm();
    out = sq > 0.0 ? Eigen::Vector3d(in / std::sqrt(sq)) : in;
    return out;
}

void BuildEpipolarNormals(const Eigen::Matrix3Xd &first, const Eigen::Matrix3Xd &second, Eigen::Matrix3Xd &normals,
                          std::vector<int> &kept, double floor)
{
    const Eigen::Index n = first.cols();
    normals.resize(3, n);
    kept.clear();
    kept.reserve(static_cast<std::size_t>(n));
    Eigen::Vector3d u, v;
    for (Eigen::Index i = 0; i < n; ++i)
    {
        NormalizeOrCopy(u, first.col(i));
        NormalizeOrCopy(v, second.col(i));
        const Eigen::Vector3d c = u.cross(v);
        const double s = c.norm();
        if (s >= floor)
        {
            normals.col(static_cast<Eigen::Index>(kept.size())) = c / s;
            kept.push_back(static_cast<int>(i));
        }
    }
}

SteShapeResult EstimateSteShape(const Eigen::Matrix3Xd &normals, double gamma)
{
    SteShapeResult result;
    result.final_change = std::numeric_limits<double>::infinity();
    const Eigen::Index m = normals.cols();
    if (m == 0)
        return result;
    const Eigen::Matrix3d M = (normals * normals.transpose()) / static_cast<double>(m);
    Eigen::Matrix3d S = M.trace() < 1e-10 ? Eigen::Matrix3d(Eigen::Matrix3d::Identity() / 3.0) : Eigen::Matrix3d(M / M.trace());
    const double g = std::max(gamma, 1.000000001);
    Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> eigen;
    for (int step = 0; step < 50; ++step)
    {
        const Eigen::Matrix3d B = (S + 1e-10 * Eigen::Matrix3d::Identity()).inverse();
        Eigen::Matrix3d T = Eigen::Matrix3d::Zero();
        for (Eigen::Index i = 0; i < m; ++i)
        {
            const Eigen::Vector3d p = normals.col(i);
            const double q = 1.0 / (p.dot(B * p) + 1e-10);
            T.noalias() += q * p * p.transpose();
        }
        T *= 3.0 / static_cast<double>(m);
        result.shape = T / std::max(T.trace(), 1e-10);

        eigen.compute(T);
        const Eigen::Matrix3d V = eigen.eigenvectors();
        Eigen::Vector3d l = eigen.eigenvalues();
        l[0] /= g;
        Eigen::Matrix3d next = V * l.asDiagonal() * V.transpose();
        next /= std::max(next.trace(), 1e-10);
        const double change = (next - S).norm();
        ++result.iterations;
        if (change <= 1e-6)
        {
            result.final_change = change;
            break;
        }
        S = next;
    }
    return result;
}

} // namespace align
