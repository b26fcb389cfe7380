#pragma once

#include <Eigen/Core>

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

// Triangulates a point from two cameras (world-to-camera rotation R and translation t,
// x_cam = R * X + t) and one bearing per camera, in camera coordinates (need not be unit).
// Writes the world point to X and returns the method's success flag: for the inverse-depth-
// weighted midpoint (Lee & Civera, BMVC 2019), whether the rays meet in front of both
// cameras better than under any flipped depth sign, and never for parallel rays.
// Throws std::invalid_argument for a method that is not built yet (0 to 2).
bool Triangulate2View(const Eigen::Matrix3d &R0, const Eigen::Vector3d &t0, const Eigen::Matrix3d &R1,
                      const Eigen::Vector3d &t1, const Eigen::Vector3d &bearing0, const Eigen::Vector3d &bearing1,
                      Eigen::Vector3d &X, ETriangulationMethod method = ETriangulationMethod::DEFAULT);

} // namespace mvg::multiview
