#pragma once

#include <Eigen/Core>

#include <vector>

namespace mvg::multiview {

// Two-view triangulation methods; the numbers are the stored option values.
enum class ETriangulationMethod : int
{
    DIRECT_LINEAR_TRANSFORM = 0,
    L1_ANGULAR = 1,
    LINFINITY_ANGULAR = 2,
    INVERSE_DEPTH_WEIGHTED_MIDPOINT = 3,
    DEFAULT = INVERSE_DEPTH_WEIGHTED_MIDPOINT
};

// Linear (DLT) triangulation from two 3x4 projection matrices and one homogeneous image point
// or bearing per view: the null vector of the stacked cross-product constraints [x]x P X = 0,
// found by SVD. Writes the homogeneous point (unit length; its last coordinate is 0 for a point
// at infinity) to X.
void TriangulateDLT(const Eigen::Matrix<double, 3, 4> &P1, const Eigen::Vector3d &x1,
                    const Eigen::Matrix<double, 3, 4> &P2, const Eigen::Vector3d &x2, Eigen::Vector4d *X);

// As above, writing the Euclidean point; a point at infinity gives non-finite coordinates.
void TriangulateDLT(const Eigen::Matrix<double, 3, 4> &P1, const Eigen::Vector3d &x1,
                    const Eigen::Matrix<double, 3, 4> &P2, const Eigen::Vector3d &x2, Eigen::Vector3d *X);

// Linear triangulation from any number of views: the least-squares null vector of the stacked
// cross-product constraints of every (projection matrix, bearing) pair. Writes the Euclidean
// homogeneous point (unit length, last coordinate 0 at infinity); needs at least two views.
void TriangulateNView(const std::vector<Eigen::Matrix<double, 3, 4>> &projections,
                      const std::vector<Eigen::Vector3d> &bearings, Eigen::Vector4d *X);

// Triangulates a point from two cameras (world-to-camera rotation R and translation t,
// x_cam = R * X + t) and one bearing per camera, in camera coordinates (need not be unit).
// Writes the world point to X and returns the method's success flag:
// - DLT: the point is finite and lies ahead along both bearings;
// - L1 / L-infinity angular (Lee & Civera, ICCV 2019): the bearings are corrected onto a common
//   epipolar plane with the least sum (L1) or the least largest (L-infinity) angular change;
//   success when the corrected rays meet ahead of both cameras;
// - inverse-depth-weighted midpoint (Lee & Civera, BMVC 2019): whether the rays meet in front
//   of both cameras better than under any flipped depth sign.
// Parallel rays never succeed; a method code outside 0..3 fails (X is NaN).
bool Triangulate2View(const Eigen::Matrix3d &R0, const Eigen::Vector3d &t0, const Eigen::Matrix3d &R1,
                      const Eigen::Vector3d &t1, const Eigen::Vector3d &bearing0, const Eigen::Vector3d &bearing1,
                      Eigen::Vector3d &X, ETriangulationMethod method = ETriangulationMethod::DEFAULT);

} // namespace mvg::multiview
