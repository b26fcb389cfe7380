#pragma once

#include <Eigen/Core>

#include <vector>

namespace align {

// Shape of a set of plane normals after the subspace-constrained Tyler iteration.
struct SteShapeResult
{
    Eigen::Matrix3d shape = Eigen::Matrix3d::Identity(); // unit trace after at least one step
    int iterations = 0;
    double final_change = 0.0; // change of the last step when converged, +infinity otherwise
};

// Returns in out the input divided by its length, or the input itself when its length is 0.
Eigen::Vector3d &NormalizeOrCopy(Eigen::Vector3d &out, const Eigen::Vector3d &in);
inline Eigen::Vector3d NormalizeOrCopy(const Eigen::Vector3d &in)
{
    Eigen::Vector3d out;
    return NormalizeOrCopy(out, in);
}

// Writes the unit normals of the epipolar planes of the ray pairs (column i of first and of second)
// whose sine of parallax reaches floor into the first columns of normals (resized to 3 x n), and
// their column indices, ascending, into kept. Rays need not be unit length.
void BuildEpipolarNormals(const Eigen::Matrix3Xd &first, const Eigen::Matrix3Xd &second, Eigen::Matrix3Xd &normals,
                          std::vector<int> &kept, double floor);

// Subspace-constrained Tyler estimate (a 2-D subspace in 3-D) of unit normals with shrinkage
// gamma (at least 1.000000001); at most 50 steps. The eigenvector of the smallest eigenvalue of
// shape is the direction orthogonal to the plane of the normals.
SteShapeResult EstimateSteShape(const Eigen::Matrix3Xd &normals, double gamma);

} // namespace align
