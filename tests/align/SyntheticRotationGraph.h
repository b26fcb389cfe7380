#pragma once

// Synthetic rotation-averaging scenes with known truth, for tests and benchmarks.

#include "align/averaging/RelativeRotation.h"
#include "camera/mvg/Types.h"

#include <Eigen/Cholesky>
#include <Eigen/Core>
#include <Eigen/Geometry>
#include <Eigen/LU>
#include <Eigen/SVD>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <vector>

namespace korvenda::test {

struct SyntheticRotationScene
{
    std::vector<Eigen::Matrix3d> truth; // per pose id 0 .. n−1
    mvg::rotation_averaging::RelativeRotations relatives;
    std::map<mvg::Pair, mvg::rotation_averaging::Relative_Pair_Hessian> hessians;
    mvg::Pair_Set outliers; // pairs whose rotation was replaced by a random one
};

struct SyntheticRotationOptions
{
    int poses = 100;
    int neighbours = 8;           // each pose links to its nearest neighbours (mean degree ≥ this)
    double noiseDeg = 0.0;        // σ: RMS angle of the isotropic noise rotation (σ/√3 per axis)
    double outlierFraction = 0.0; // share of edges replaced by uniformly random rotations
    bool anisotropic = false;     // noise drawn from a per-edge information matrix given as Hessian
    double anisotropicNoiseDeg = 2.0; // standard deviation along the weakest direction
    unsigned seed = 1;
};

inline Eigen::Matrix3d randomRotation(std::mt19937 &rng)
{
    std::normal_distribution<double> normal(0.0, 1.0);
    Eigen::Quaterniond q(normal(rng), normal(rng), normal(rng), normal(rng));
    q.normalize();
    return q.toRotationMatrix();
}

inline Eigen::Matrix3d rotationFromVector(const Eigen::Vector3d &v)
{
    const double angle = v.norm();
    if (angle == 0.0)
        return Eigen::Matrix3d::Identity();
    return Eigen::AngleAxisd(angle, v / angle).toRotationMatrix();
}

// Poses at uniform random places in the unit square, each joined to its nearest
// neighbours; relative rotations R_ij = R_j · R_iᵀ with noise on the right.
inline SyntheticRotationScene makeSyntheticRotationScene(const SyntheticRotationOptions &o)
{
    std::mt19937 rng(o.seed);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    std::normal_distribution<double> normal(0.0, 1.0);
    SyntheticRotationScene scene;
    std::vector<Eigen::Vector2d> places(o.poses);
    for (int k = 0; k < o.poses; ++k) {
        scene.truth.push_back(randomRotation(rng));
        places[k] = Eigen::Vector2d(uniform(rng), uniform(rng));
    }
    // Nearest neighbours on a coarse grid of cells (the scene is uniform).
    const int cells = std::max(1, int(std::sqrt(o.poses / 4.0)));
    std::vector<std::vector<int>> grid(cells * cells);
    const auto cellOf = [&](double x) { return std::min(cells - 1, int(x * cells)); };
    for (int k = 0; k < o.poses; ++k)
        grid[cellOf(places[k].y()) * cells + cellOf(places[k].x())].push_back(k);
    mvg::Pair_Set pairs;
    for (int k = 0; k < o.poses; ++k) {
        std::vector<std::pair<double, int>> near;
        for (int radius = 1; radius <= cells; ++radius) {
            near.clear();
            const int cx = cellOf(places[k].x()), cy = cellOf(places[k].y());
            for (int y = std::max(0, cy - radius); y <= std::min(cells - 1, cy + radius); ++y)
                for (int x = std::max(0, cx - radius); x <= std::min(cells - 1, cx + radius); ++x)
                    for (int other : grid[y * cells + x])
                        if (other != k)
                            near.emplace_back((places[other] - places[k]).squaredNorm(), other);
            if (int(near.size()) >= 3 * o.neighbours || radius == cells)
                break;
        }
        const int take = std::min<int>(o.neighbours, int(near.size()));
        std::partial_sort(near.begin(), near.begin() + take, near.end());
        for (int n = 0; n < take; ++n)
            pairs.insert(mvg::Pair(std::min<int>(k, near[n].second), std::max<int>(k, near[n].second)));
    }

    const double sigma = o.noiseDeg * M_PI / 180.0 / std::sqrt(3.0);
    for (const mvg::Pair &p : pairs) {
        const Eigen::Matrix3d &Ri = scene.truth[p.first];
        const Eigen::Matrix3d &Rj = scene.truth[p.second];
        Eigen::Vector3d noise(sigma * normal(rng), sigma * normal(rng), sigma * normal(rng));
        if (o.anisotropic) {
            // Information H = Q · diag(λ) · Qᵀ; the noise η ~ N(0, H⁻¹).
            const Eigen::Matrix3d Q = randomRotation(rng);
            const double weakest = std::pow(o.anisotropicNoiseDeg * M_PI / 180.0, -2.0);
            const Eigen::Vector3d lambda(weakest, 25.0 * weakest, 100.0 * weakest);
            const Eigen::Matrix3d H = Q * lambda.asDiagonal() * Q.transpose();
            const Eigen::Vector3d z(normal(rng), normal(rng), normal(rng));
            noise = Q * lambda.cwiseSqrt().cwiseInverse().asDiagonal() * z;
            scene.hessians[p] = {H, mvg::rotation_averaging::Relative_Pair_Hessian::BundleAdjustment};
        }
        Eigen::Matrix3d Rij = Rj * Ri.transpose() * rotationFromVector(noise);
        if (uniform(rng) < o.outlierFraction) {
            Rij = randomRotation(rng);
            scene.outliers.insert(p);
        }
        scene.relatives.emplace_back(p.first, p.second, Rij, 1.0f);
    }
    return scene;
}

// Returns the per-pose angular errors (radians) of estimate against truth after the
// best common world rotation G (estimate_i ≈ truth_i · G).
inline std::vector<double> rotationErrors(const std::vector<Eigen::Matrix3d> &truth,
                                          const std::map<mvg::IndexT, Eigen::Matrix3d> &estimate)
{
    Eigen::Matrix3d sum = Eigen::Matrix3d::Zero();
    for (const auto &[id, R] : estimate)
        sum += truth[id].transpose() * R;
    Eigen::JacobiSVD<Eigen::Matrix3d> svd(sum, Eigen::ComputeFullU | Eigen::ComputeFullV);
    Eigen::Matrix3d G = svd.matrixU() * svd.matrixV().transpose();
    if (G.determinant() < 0)
        G = svd.matrixU() * Eigen::Vector3d(1, 1, -1).asDiagonal() * svd.matrixV().transpose();
    std::vector<double> errors;
    for (const auto &[id, R] : estimate) {
        const Eigen::Matrix3d E = (truth[id] * G).transpose() * R;
        errors.push_back(std::acos(std::clamp((E.trace() - 1.0) * 0.5, -1.0, 1.0)));
    }
    return errors;
}

inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

} // namespace korvenda::test
