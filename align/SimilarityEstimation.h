#pragma once

#include "camera/mvg/geometry/Similarity3.h"

#include <Eigen/Core>
#include <vector>

namespace mvg::geometry {

// Minimal solver: the similarity FindRTS fits to exactly three correspondences
// (columns of x1 and x2). Appends nothing when the sample is degenerate.
struct Similarity3Solver
{
    static void Solve(const Eigen::Matrix3d &x1, const Eigen::Matrix3d &x2, std::vector<Similarity3> *models);
};

// Builds the similarity of a fit x2 = s R x1 + t.
Similarity3 similarityFromFit(double scale, const Eigen::Vector3d &translation, const Eigen::Matrix3d &rotation);

} // namespace mvg::geometry

using RTSWeights = std::vector<Eigen::Vector3d>;

// Refines the similarity x2 = scale * rotation * x1 + translation by a Huber-robust
// least-squares fit whose residuals are weighted per axis. On failure (wrong
// dimensions, fewer than 3 columns, solver failure) the arguments keep their values.
bool RefineRTSWeighted(const Eigen::MatrixXd &x1, const Eigen::MatrixXd &x2, const RTSWeights &weights,
                       double &scale, Eigen::Vector3d &translation, Eigen::Matrix3d &rotation);

// Correspondences of a least-median-of-squares similarity estimate.
struct RTSCorrespondences
{
    Eigen::MatrixXd source; // 3 x N
    Eigen::MatrixXd target; // 3 x N
    RTSWeights weights;     // one per column

    // Selects inliers with source -> target, then fits the inlier columns of
    // fitSource -> fitTarget. On false, model holds the best sampled model.
    bool EstimateRTSLMedS(const Eigen::MatrixXd &fitSource, const Eigen::MatrixXd &fitTarget,
                          mvg::geometry::Similarity3 &model) const;
};

// Similarity carrying source onto target (per-axis weights). Robust mode uses
// least median of squares. On failure returns the identity and success false.
mvg::geometry::Similarity3 EstimateRTS(const std::vector<Eigen::Vector3d> &source,
                                       const std::vector<Eigen::Vector3d> &target, const RTSWeights &weights,
                                       bool robust, bool &success);
