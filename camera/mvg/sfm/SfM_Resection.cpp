#include "camera/mvg/sfm/SfM_Resection.h"

#include "camera/mvg/robust/ACRANSAC.h"

#include <opengv/absolute_pose/CentralAbsoluteAdapter.hpp>
#include <opengv/absolute_pose/methods.hpp>

#include <cmath>
#include <limits>

namespace mvg::sfm {

namespace {

// opengv's transformation holds the camera-to-world rotation and the camera centre.
geometry::Pose3 poseOf(const opengv::transformation_t &transformation)
{
    return geometry::Pose3(transformation.block<3, 3>(0, 0).transpose(), transformation.col(3));
}

// P3P kernel of AC-RANSAC: squared reprojection error in pixels, alpha0 = pi / area (a
// projection falls within a disc of the residual's radius by chance).
class ResectionKernel
{
public:
    using Model = geometry::Pose3;
    enum
    {
        MINIMUM_SAMPLES = 3,
        MAX_MODELS = 4
    };

    ResectionKernel(const cameras::IntrinsicBase &intrinsic, const Eigen::Matrix<double, 2, Eigen::Dynamic> &pixels,
                    const opengv::bearingVectors_t &bearings, const opengv::points_t &points)
        : mIntrinsic(intrinsic), mPixels(pixels), mAdapter(bearings, points),
          mLogAlpha0(std::log10(M_PI / (double(intrinsic.w()) * double(intrinsic.h()))))
    {
    }

    std::size_t NumSamples() const { return std::size_t(mPixels.cols()); }

    void Fit(const std::vector<std::uint32_t> &sample, std::vector<Model> *models) const
    {
        const std::vector<int> indices(sample.begin(), sample.end());
        for (const opengv::transformation_t &solution : opengv::absolute_pose::p3p_kneip(mAdapter, indices))
            if (solution.allFinite())
                models->push_back(poseOf(solution));
    }

    void Errors(const Model &pose, std::vector<double> *errors) const
    {
        for (Eigen::Index i = 0; i < mPixels.cols(); ++i)
            (*errors)[std::size_t(i)] = squaredError(pose, std::size_t(i));
    }

    double squaredError(const Model &pose, std::size_t i) const
    {
        const Eigen::Vector3d camera = pose(mAdapter.getPoint(i));
        if (!(camera.z() > 0.0))
            return std::numeric_limits<double>::infinity();
        return (mIntrinsic.project(camera) - mPixels.col(Eigen::Index(i))).squaredNorm();
    }

    double logalpha0() const { return mLogAlpha0; }
    double multError() const { return 1.0; }

    const opengv::absolute_pose::CentralAbsoluteAdapter &adapter() const { return mAdapter; }

private:
    const cameras::IntrinsicBase &mIntrinsic;
    const Eigen::Matrix<double, 2, Eigen::Dynamic> &mPixels;
    opengv::absolute_pose::CentralAbsoluteAdapter mAdapter;
    double mLogAlpha0;
};

double largestError(const ResectionKernel &kernel, const geometry::Pose3 &pose,
                    const std::vector<std::uint32_t> &inliers)
{
    double largest = 0.0;
    for (const std::uint32_t i : inliers)
        largest = std::max(largest, kernel.squaredError(pose, i));
    return largest;
}

} // namespace

bool robustResection(const cameras::IntrinsicBase &intrinsic, const Eigen::Matrix<double, 2, Eigen::Dynamic> &pixels,
                     const Eigen::Matrix<double, 3, Eigen::Dynamic> &points, Resection_Info &info,
                     std::size_t maxIterationCount, std::uint32_t seed, std::size_t minimumInliers)
{
    const Eigen::Index n = pixels.cols();
    if (points.cols() != n || n <= ResectionKernel::MINIMUM_SAMPLES || intrinsic.w() == 0 || intrinsic.h() == 0)
        return false;
    opengv::bearingVectors_t bearings(static_cast<std::size_t>(n));
    opengv::points_t world(static_cast<std::size_t>(n));
    for (Eigen::Index i = 0; i < n; ++i)
    {
        bearings[std::size_t(i)] = intrinsic(intrinsic.get_ud_pixel(pixels.col(i)));
        world[std::size_t(i)] = points.col(i);
    }
    const ResectionKernel kernel(intrinsic, pixels, bearings, world);
    std::vector<std::uint32_t> inliers;
    geometry::Pose3 pose;
    const auto [error, nfa] = robust::ACRANSAC(kernel, inliers, maxIterationCount, &pose,
                                               std::numeric_limits<double>::infinity(), seed);
    if (!(nfa < 0.0) || inliers.size() < std::max<std::size_t>(minimumInliers, 4))
        return false;

    // EPnP over every inlier smooths the minimal sample's noise when it does not break the fit.
    double largest = error;
    const std::vector<int> indices(inliers.begin(), inliers.end());
    const opengv::transformation_t refined = opengv::absolute_pose::epnp(kernel.adapter(), indices);
    if (refined.allFinite())
    {
        const geometry::Pose3 candidate = poseOf(refined);
        const double candidateLargest = largestError(kernel, candidate, inliers);
        if (candidateLargest < largest)
        {
            pose = candidate;
            largest = candidateLargest;
        }
    }
    info.pose = pose;
    info.vec_inliers = std::move(inliers);
    info.found_residual_precision = std::sqrt(largest);
    return true;
}

} // namespace mvg::sfm
