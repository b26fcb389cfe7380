#include "align/SimilarityEstimation.h"

#include "camera/mvg/geometry/RigidTransformationSrt.h"

#include <QDebug>
#include <algorithm>
#include <ceres/ceres.h>
#include <ceres/rotation.h>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>

namespace mvg::geometry {

void Similarity3Solver::Solve(const Eigen::Matrix3d &x1, const Eigen::Matrix3d &x2, std::vector<Similarity3> *models)
{
    double scale = 1.0;
    Eigen::Vector3d translation = Eigen::Vector3d::Zero();
    Eigen::Matrix3d rotation = Eigen::Matrix3d::Identity();
    if (FindRTS(x1, x2, &scale, &translation, &rotation))
        models->push_back(similarityFromFit(scale, translation, rotation));
}

Similarity3 similarityFromFit(double scale, const Eigen::Vector3d &translation, const Eigen::Matrix3d &rotation)
{
    return Similarity3(Pose3(rotation, -rotation.transpose() * translation / scale), scale);
}

} // namespace mvg::geometry

namespace {

constexpr double kEpsilon = std::numeric_limits<double>::epsilon();

struct PrecisionWeightedRTSFunctor
{
    PrecisionWeightedRTSFunctor(const Eigen::Vector3d &source, const Eigen::Vector3d &target,
                                const Eigen::Vector3d &weight)
        : mSource(source), mTarget(target), mWeight(weight)
    {
    }

    template <typename T>
    bool operator()(const T *scale, const T *angleAxis, const T *translation, T *residual) const
    {
        const T point[3] = {T(mSource.x()), T(mSource.y()), T(mSource.z())};
        T rotated[3];
        ceres::AngleAxisRotatePoint(angleAxis, point, rotated);
        for (int k = 0; k < 3; ++k)
            residual[k] = (T(mTarget[k]) - (scale[0] * rotated[k] + translation[k])) * T(mWeight[k]);
        return true;
    }

    Eigen::Vector3d mSource;
    Eigen::Vector3d mTarget;
    Eigen::Vector3d mWeight;
};

bool finiteFit(double scale, const Eigen::Vector3d &translation, const Eigen::Matrix3d &rotation)
{
    return std::isfinite(scale) && translation.allFinite() && rotation.allFinite();
}

// Closed form on all columns, then the weighted refinement (kept only when it succeeds).
bool fitAndRefine(const Eigen::MatrixXd &x1, const Eigen::MatrixXd &x2, const RTSWeights &weights, double &scale,
                  Eigen::Vector3d &translation, Eigen::Matrix3d &rotation)
{
    scale = 1.0;
    translation.setZero();
    rotation.setIdentity();
    if (!mvg::geometry::FindRTS(x1, x2, &scale, &translation, &rotation) || !(scale >= kEpsilon) ||
        rotation.determinant() < 0.0 || !finiteFit(scale, translation, rotation))
        return false;
    const double scale0 = scale;
    const Eigen::Vector3d translation0 = translation;
    const Eigen::Matrix3d rotation0 = rotation;
    if (!RefineRTSWeighted(x1, x2, weights, scale, translation, rotation)) {
        scale = scale0;
        translation = translation0;
        rotation = rotation0;
    }
    return scale >= kEpsilon && rotation.determinant() >= 0.0 && finiteFit(scale, translation, rotation);
}

} // namespace

bool RefineRTSWeighted(const Eigen::MatrixXd &x1, const Eigen::MatrixXd &x2, const RTSWeights &weights,
                       double &scale, Eigen::Vector3d &translation, Eigen::Matrix3d &rotation)
{
    const Eigen::Index n = x1.cols();
    if (x1.rows() != 3 || x2.rows() != 3 || x2.cols() != n || static_cast<Eigen::Index>(weights.size()) != n ||
        n < 3) {
        qDebug() << "RefineRTSWeighted: invalid input dimensions";
        return false;
    }
    double angleAxis[3];
    const Eigen::Matrix3d columnMajor = rotation;
    ceres::RotationMatrixToAngleAxis(columnMajor.data(), angleAxis);
    double refinedScale = scale;
    Eigen::Vector3d refinedTranslation = translation;

    ceres::Problem problem;
    ceres::LossFunction *loss = new ceres::HuberLoss(3.0);
    for (Eigen::Index i = 0; i < n; ++i) {
        auto *cost = new ceres::AutoDiffCostFunction<PrecisionWeightedRTSFunctor, 3, 1, 3, 3>(
            new PrecisionWeightedRTSFunctor(x1.col(i), x2.col(i), weights[static_cast<std::size_t>(i)]));
        problem.AddResidualBlock(cost, loss, &refinedScale, angleAxis, refinedTranslation.data());
    }
    problem.SetParameterLowerBound(&refinedScale, 0, 1e-6);

    ceres::Solver::Options options;
    options.max_num_iterations = 100;
    options.linear_solver_type = ceres::DENSE_QR;
    options.num_threads = 1;
    options.minimizer_progress_to_stdout = false;
    options.logging_type = ceres::SILENT;
    ceres::Solver::Summary summary;
    ceres::Solve(options, &problem, &summary);
    const bool usable = summary.termination_type == ceres::CONVERGENCE ||
                        summary.termination_type == ceres::NO_CONVERGENCE ||
                        summary.termination_type == ceres::USER_SUCCESS;
    if (!usable) {
        qDebug() << "Warning: Ceres RefineRTSWeighted failed to converge!";
        return false;
    }
    Eigen::Matrix3d refinedRotation;
    ceres::AngleAxisToRotationMatrix(angleAxis, refinedRotation.data());
    scale = refinedScale;
    translation = refinedTranslation;
    rotation = refinedRotation;
    return true;
}

bool RTSCorrespondences::EstimateRTSLMedS(const Eigen::MatrixXd &fitSource, const Eigen::MatrixXd &fitTarget,
                                          mvg::geometry::Similarity3 &model) const
{
    const std::size_t n = static_cast<std::size_t>(source.cols());
    std::vector<double> errors(n);
    std::vector<std::size_t> indices(n);
    std::iota(indices.begin(), indices.end(), std::size_t{0});
    std::mt19937 generator;
    const auto squaredErrors = [&](const mvg::geometry::Similarity3 &candidate, std::vector<double> &out) {
        for (std::size_t i = 0; i < n; ++i)
            out[i] = (target.col(static_cast<Eigen::Index>(i)) - candidate(Eigen::Vector3d(source.col(
                                                                      static_cast<Eigen::Index>(i)))))
                         .squaredNorm();
    };

    double threshold = std::numeric_limits<double>::max();
    bool exact = false;
    if (n > 3) {
        double bestMedian = std::numeric_limits<double>::max();
        std::vector<double> work(n);
        for (int iteration = 0; iteration < 34; ++iteration) {
            for (std::size_t i = 0; i < 3; ++i) {
                std::uniform_int_distribution<std::size_t> pick(i, n - 1);
                std::swap(indices[i], indices[pick(generator)]);
            }
            Eigen::Matrix3d x1, x2;
            for (int k = 0; k < 3; ++k) {
                x1.col(k) = source.col(static_cast<Eigen::Index>(indices[static_cast<std::size_t>(k)]));
                x2.col(k) = target.col(static_cast<Eigen::Index>(indices[static_cast<std::size_t>(k)]));
            }
            std::vector<mvg::geometry::Similarity3> models;
            mvg::geometry::Similarity3Solver::Solve(x1, x2, &models);
            for (const auto &candidate : models) {
                squaredErrors(candidate, work);
                const auto middle = work.begin() + static_cast<std::ptrdiff_t>(n / 2);
                std::nth_element(work.begin(), middle, work.end());
                if (*middle < bestMedian) {
                    bestMedian = *middle;
                    model = candidate;
                }
            }
        }
        const double sigma = 1.482602218 * (1.0 + 5.0 / static_cast<double>(n - 3));
        threshold = 4.0 * sigma * sigma * bestMedian;
        // Exact data: a median of 0 would leave no inlier; errors up to the threshold count then.
        exact = bestMedian == 0.0;
    }
    squaredErrors(model, errors);
    std::vector<Eigen::Index> inliers;
    for (std::size_t i = 0; i < n; ++i)
        if (errors[i] < threshold || (exact && errors[i] <= threshold))
            inliers.push_back(static_cast<Eigen::Index>(i));
    if (inliers.size() < 3)
        return false;

    Eigen::MatrixXd x1(3, static_cast<Eigen::Index>(inliers.size()));
    Eigen::MatrixXd x2(3, static_cast<Eigen::Index>(inliers.size()));
    RTSWeights inlierWeights;
    for (std::size_t k = 0; k < inliers.size(); ++k) {
        x1.col(static_cast<Eigen::Index>(k)) = fitSource.col(inliers[k]);
        x2.col(static_cast<Eigen::Index>(k)) = fitTarget.col(inliers[k]);
        inlierWeights.push_back(weights[static_cast<std::size_t>(inliers[k])]);
    }
    double scale = 1.0;
    Eigen::Vector3d translation;
    Eigen::Matrix3d rotation;
    if (!fitAndRefine(x1, x2, inlierWeights, scale, translation, rotation))
        return false;
    model = mvg::geometry::similarityFromFit(scale, translation, rotation);
    return true;
}

mvg::geometry::Similarity3 EstimateRTS(const std::vector<Eigen::Vector3d> &source,
                                       const std::vector<Eigen::Vector3d> &target, const RTSWeights &weights,
                                       bool robust, bool &success)
{
    success = false;
    const mvg::geometry::Similarity3 identity;
    if (source.empty() || source.size() != target.size() || weights.size() != source.size())
        return identity;
    RTSCorrespondences data;
    data.source.resize(3, static_cast<Eigen::Index>(source.size()));
    data.target.resize(3, static_cast<Eigen::Index>(source.size()));
    for (std::size_t i = 0; i < source.size(); ++i) {
        data.source.col(static_cast<Eigen::Index>(i)) = source[i];
        data.target.col(static_cast<Eigen::Index>(i)) = target[i];
    }
    data.weights = weights;

    if (robust) {
        mvg::geometry::Similarity3 model;
        if (data.EstimateRTSLMedS(data.source, data.target, model)) {
            success = true;
            return model;
        }
        model = identity;
        if (data.EstimateRTSLMedS(data.target, data.source, model)) {
            const Eigen::Matrix3d rotation = model.pose.rotation().transpose();
            const mvg::geometry::Similarity3 inverse(
                mvg::geometry::Pose3(rotation, -model.scale * (model.pose.rotation() * model.pose.center())),
                1.0 / model.scale);
            if (inverse.scale >= kEpsilon && rotation.determinant() >= 0.0 && std::isfinite(inverse.scale) &&
                inverse.pose.center().allFinite() && rotation.allFinite()) {
                success = true;
                return inverse;
            }
        }
        return identity;
    }
    double scale = 1.0;
    Eigen::Vector3d translation;
    Eigen::Matrix3d rotation;
    if (!fitAndRefine(data.source, data.target, data.weights, scale, translation, rotation))
        return identity;
    success = true;
    return mvg::geometry::similarityFromFit(scale, translation, rotation);
}
