#include "camera/mvg/robust/EssentialEstimation.h"

#include "camera/mvg/cameras/PinholeIntrinsic.h"
#include "camera/mvg/robust/ACKernelAdaptor.h"
#include "camera/mvg/robust/ACRANSAC.h"

#include <cmath>

namespace mvg::robust {

bool robustEssential(const cameras::IntrinsicBase &camera1, const cameras::IntrinsicBase &camera2,
                     const Mat2X &pixels1, const Mat2X &pixels2, std::size_t maxIterations, double precision,
                     std::uint32_t seed, RelativePoseInfo *result, bool withPose)
{
    const auto *pinhole1 = dynamic_cast<const cameras::Pinhole_Intrinsic *>(&camera1);
    const auto *pinhole2 = dynamic_cast<const cameras::Pinhole_Intrinsic *>(&camera2);
    const Eigen::Index n = pixels1.cols();
    if (!pinhole1 || !pinhole2 || n < 6 || pixels2.cols() != n)
        return false;
    Mat2X x1(2, n), x2(2, n);
    Mat3X b1(3, n), b2(3, n);
    for (Eigen::Index i = 0; i < n; ++i) {
        x1.col(i) = camera1.get_ud_pixel(pixels1.col(i));
        x2.col(i) = camera2.get_ud_pixel(pixels2.col(i));
        b1.col(i) = camera1(x1.col(i));
        b2.col(i) = camera2(x2.col(i));
    }
    const ACKernelAdaptorEssential kernel(x1, b1, x2, b2, pinhole1->K(), pinhole2->K(), camera2.w(), camera2.h());
    Eigen::Matrix3d E;
    const auto [error, nfa] = ACRANSAC(kernel, result->inliers, maxIterations, &E, precision, seed);
    if (!(nfa < 0.0) || result->inliers.size() < 6)
        return false;
    result->essential = E;
    result->threshold = std::sqrt(error);
    if (!withPose)
        return true;
    Mat3X inlier1(3, Eigen::Index(result->inliers.size())), inlier2(3, Eigen::Index(result->inliers.size()));
    for (std::size_t k = 0; k < result->inliers.size(); ++k) {
        inlier1.col(Eigen::Index(k)) = b1.col(result->inliers[k]);
        inlier2.col(Eigen::Index(k)) = b2.col(result->inliers[k]);
    }
    if (!relativePoseFromEssential(E, inlier1, inlier2, &result->rotation, &result->translation))
        return false;
    Mat2X pixelInliers1(2, inlier1.cols()), pixelInliers2(2, inlier1.cols());
    for (std::size_t k = 0; k < result->inliers.size(); ++k) {
        pixelInliers1.col(Eigen::Index(k)) = x1.col(result->inliers[k]);
        pixelInliers2.col(Eigen::Index(k)) = x2.col(result->inliers[k]);
    }
    refineRelativePose(pixelInliers1, pixelInliers2, pinhole1->K(), pinhole2->K(), &result->rotation,
                       &result->translation);
    return true;
}

} // namespace mvg::robust
