#include "camera/mvg/sfm/SfM_Robust_Model_Estimation.h"

#include "camera/mvg/cameras/PinholeIntrinsic.h"
#include "camera/mvg/robust/ACKernelAdaptor.h"
#include "camera/mvg/robust/ACRANSAC.h"
#include "camera/mvg/robust/Solvers.h"

#include <cmath>

namespace mvg::sfm {

bool robustRelativePose(const cameras::IntrinsicBase *intrinsics1, const cameras::IntrinsicBase *intrinsics2,
                        const Eigen::Matrix<double, 2, Eigen::Dynamic> &x1,
                        const Eigen::Matrix<double, 2, Eigen::Dynamic> &x2, RelativePose_Info &info,
                        const std::pair<std::size_t, std::size_t> & /*size_ima1*/,
                        const std::pair<std::size_t, std::size_t> &size_ima2, std::size_t max_iteration_count,
                        std::uint32_t seed)
{
    // The a-contrario background is that of the second image, where residuals are measured.
    const auto *pinhole1 = dynamic_cast<const cameras::Pinhole_Intrinsic *>(intrinsics1);
    const auto *pinhole2 = dynamic_cast<const cameras::Pinhole_Intrinsic *>(intrinsics2);
    const Eigen::Index n = x1.cols();
    if (!pinhole1 || !pinhole2 || x2.cols() != n)
        return false;

    robust::Mat3X bearings1(3, n), bearings2(3, n);
    for (Eigen::Index i = 0; i < n; ++i)
    {
        bearings1.col(i) = (*intrinsics1)(x1.col(i));
        bearings2.col(i) = (*intrinsics2)(x2.col(i));
    }
    const robust::Mat2X pixels1 = x1;
    const robust::Mat2X pixels2 = x2;
    const robust::ACKernelAdaptorEssential kernel(pixels1, bearings1, pixels2, bearings2, pinhole1->K(), pinhole2->K(),
                                                  double(size_ima2.first), double(size_ima2.second));
    const double precision = std::isinf(info.initial_residual_tolerance)
                                 ? info.initial_residual_tolerance
                                 : std::sqrt(info.initial_residual_tolerance);
    std::vector<std::uint32_t> inliers;
    Eigen::Matrix3d E;
    const auto [error, nfa] = robust::ACRANSAC(kernel, inliers, max_iteration_count, &E, precision, seed);
    constexpr std::size_t kMinimumInliers = 13; // 2.5 times the five-point sample
    if (!(nfa < 0.0) || inliers.size() < kMinimumInliers)
        return false;

    robust::Mat3X inlier1(3, Eigen::Index(inliers.size())), inlier2(3, Eigen::Index(inliers.size()));
    for (std::size_t k = 0; k < inliers.size(); ++k)
    {
        inlier1.col(Eigen::Index(k)) = bearings1.col(inliers[k]);
        inlier2.col(Eigen::Index(k)) = bearings2.col(inliers[k]);
    }
    Eigen::Matrix3d R;
    Eigen::Vector3d t;
    if (!robust::relativePoseFromEssential(E, inlier1, inlier2, &R, &t))
        return false;

    info.essential_matrix = E;
    info.relativePose = geometry::Pose3(R, -R.transpose() * t);
    info.vec_inliers = std::move(inliers);
    info.found_residual_precision = std::sqrt(error);
    return true;
}

} // namespace mvg::sfm
