#include "align/Bundle_Adjustment_Ceres.h"

#include "align/BundleAdjustmentCostFunction.h"
#include "align/BundleAdjustmentResiduals.h"
#include "align/BundleAdjustmentStatistics.h"
#include "align/PoseBlock.h"
#include "camera/mvg/sfm/ApplySimilarity.h"

#include <ceres/ceres.h>

#include <cmath>
#include <iostream>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace mvg::sfm {

namespace {

ceres::LinearSolverType ceresType(BaLinearSolverType type)
{
    switch (type) {
    case BaLinearSolverType::DENSE_NORMAL_CHOLESKY:
        return ceres::DENSE_NORMAL_CHOLESKY;
    case BaLinearSolverType::DENSE_QR:
        return ceres::DENSE_QR;
    case BaLinearSolverType::SPARSE_NORMAL_CHOLESKY:
        return ceres::SPARSE_NORMAL_CHOLESKY;
    case BaLinearSolverType::DENSE_SCHUR:
        return ceres::DENSE_SCHUR;
    case BaLinearSolverType::SPARSE_SCHUR:
        return ceres::SPARSE_SCHUR;
    case BaLinearSolverType::ITERATIVE_SCHUR:
        return ceres::ITERATIVE_SCHUR;
    case BaLinearSolverType::CGNR:
        return ceres::CGNR;
    }
    return ceres::SPARSE_SCHUR;
}

ceres::PreconditionerType ceresType(BaPreconditionerType type)
{
    switch (type) {
    case BaPreconditionerType::IDENTITY:
        return ceres::IDENTITY;
    case BaPreconditionerType::JACOBI:
        return ceres::JACOBI;
    case BaPreconditionerType::SCHUR_JACOBI:
        return ceres::SCHUR_JACOBI;
    }
    return ceres::JACOBI;
}

ceres::SparseLinearAlgebraLibraryType ceresType(BaSparseLinearAlgebraLibrary library)
{
    switch (library) {
    case BaSparseLinearAlgebraLibrary::SUITE_SPARSE:
        return ceres::SUITE_SPARSE;
    case BaSparseLinearAlgebraLibrary::EIGEN_SPARSE:
        return ceres::EIGEN_SPARSE;
    case BaSparseLinearAlgebraLibrary::NO_SPARSE:
        return ceres::NO_SPARSE;
    }
    return ceres::NO_SPARSE;
}

bool supportedType(cameras::EINTRINSIC type)
{
    return cameras::isPinhole(type) || type == cameras::CAMERA_SPHERICAL;
}

// A standard deviation must be finite and positive to give a weight.
bool usableDeviation(const Eigen::Vector3d &sigma)
{
    return sigma.allFinite() && (sigma.array() > 0.0).all();
}

std::array<double, 3> asArray(const Eigen::Vector3d &v)
{
    return {v.x(), v.y(), v.z()};
}

std::array<double, 3> reciprocal(const Eigen::Vector3d &sigma)
{
    return {1.0 / sigma.x(), 1.0 / sigma.y(), 1.0 / sigma.z()};
}

// Moves the scene (priors included) so that c0 is the origin, and back when
// restored or destroyed, whichever way the run ends.
class Centring
{
public:
    Centring(SfM_Data &scene, const Eigen::Vector3d &c0) : mScene(scene), mC0(c0)
    {
        ApplySimilarity(geometry::Similarity3(geometry::Pose3(Eigen::Matrix3d::Identity(), mC0), 1.0), mScene, true);
    }
    ~Centring() { restore(); }
    Centring(const Centring &) = delete;
    Centring &operator=(const Centring &) = delete;

    void restore()
    {
        if (mRestored)
            return;
        mRestored = true;
        ApplySimilarity(geometry::Similarity3(geometry::Pose3(Eigen::Matrix3d::Identity(), -mC0), 1.0), mScene,
                        true);
    }

private:
    SfM_Data &mScene;
    Eigen::Vector3d mC0;
    bool mRestored = false;
};

std::vector<int> constantPoseIndices(ExtrinsicParameterType adjusted)
{
    std::vector<int> constant;
    const ExtrinsicParameterType triples[] = {
        ExtrinsicParameterType::ADJUST_ROTATION, ExtrinsicParameterType::ADJUST_CENTER,
        ExtrinsicParameterType::ADJUST_MOTION_ROTATION, ExtrinsicParameterType::ADJUST_MOTION_CENTER};
    for (int triple = 0; triple < 4; ++triple)
        if (!hasBit(adjusted, triples[triple]))
            for (int i = 0; i < 3; ++i)
                constant.push_back(3 * triple + i);
    return constant;
}

// Holds a block constant, or only the given entries of it; a block whose every
// entry is constant is set constant (a manifold without tangent space is not).
void restrictBlock(ceres::Problem &problem, double *block, int size, const std::vector<int> &constant)
{
    if (static_cast<int>(constant.size()) >= size)
        problem.SetParameterBlockConstant(block);
    else if (!constant.empty())
        problem.SetManifold(block, new ceres::SubsetManifold(size, constant));
}

// Observations of tie points should carry a positive feature scale; a missing
// one (0, negative or not finite) would make the residual infinite.
double usableScale(float scale)
{
    return std::isfinite(scale) && scale > 0.0f ? scale : 1.0;
}

} // namespace

Bundle_Adjustment_Ceres::Bundle_Adjustment_Ceres(const BundleAdjustmentCeresOptions &options) : mOptions(options) {}

bool Bundle_Adjustment_Ceres::Adjust(SfM_Data &scene, const BundleAdjustmentOptimizeOptions &options)
{
    return runAdjustment(scene, options, nullptr);
}

bool Bundle_Adjustment_Ceres::adjustWithStatistics(SfM_Data &scene, const BundleAdjustmentOptimizeOptions &options,
                                                   PoseInformationMap &information)
{
    information.clear();
    return runAdjustment(scene, options, &information);
}

bool Bundle_Adjustment_Ceres::runAdjustment(SfM_Data &scene, const BundleAdjustmentOptimizeOptions &options,
                                            PoseInformationMap *information)
{
    const bool verbose = mOptions.verbose;
    const bool extrinsicsNone = options.adjustExtrinsics == ExtrinsicParameterType::NONE;
    const bool intrinsicsNone = options.adjustIntrinsics == cameras::IntrinsicParameterType::NONE;
    const auto priorsBefore = options.usePosePriors ? posePriorPairs(scene)
                                                    : std::vector<std::pair<Eigen::Vector3d, Eigen::Vector3d>>();

    Centring centring(scene, scene.poses.empty() ? Eigen::Vector3d::Zero().eval()
                                                 : scene.poses.begin()->second.center());

    IndexT frozen = UndefinedIndexT;
    if (options.adjustStructure && !extrinsicsNone && !options.usePosePriors && !options.useControlPoints &&
        !scene.poses.empty() && !information)
        frozen = scene.poses.begin()->first;

    ceres::Problem problem;
    auto ordering = std::make_shared<ceres::ParameterBlockOrdering>();

    // Ceres orders the blocks of one ordering group by their addresses, and that
    // order decides how the Schur complement is summed. The parameter blocks
    // therefore live in arrays filled in id order (reserved, never moved), so the
    // result does not depend on where the scene's maps put their nodes.
    std::vector<PoseBlock> poseStorage;
    poseStorage.reserve(scene.poses.size());
    std::map<IndexT, double *> poseBlocks;
    const std::vector<int> constantPose = constantPoseIndices(options.adjustExtrinsics);
    for (const auto &[id, pose] : scene.poses) {
        poseStorage.push_back(poseBlockOf(pose));
        double *block = poseBlocks[id] = poseStorage.back().data();
        problem.AddParameterBlock(block, 12);
        ordering->AddElementToGroup(block, 2);
        if (extrinsicsNone || id == frozen) {
            problem.SetParameterBlockConstant(block);
        } else if (hasBit(options.adjustExtrinsics, ExtrinsicParameterType::ADJUST_MOTION_CENTER) &&
                   options.constantMotionCentres.count(id)) {
            // The velocity is refined, so constantPose holds none of 9 to 11.
            std::vector<int> constant = constantPose;
            constant.insert(constant.end(), {9, 10, 11});
            restrictBlock(problem, block, 12, constant);
        } else {
            restrictBlock(problem, block, 12, constantPose);
        }
    }

    // Intrinsic id -> (offset, size) of its parameters in intrinsicStorage.
    std::map<IndexT, std::pair<std::size_t, std::size_t>> intrinsicBlocks;
    std::vector<double> intrinsicStorage;
    for (const auto &[id, intrinsic] : scene.intrinsics) {
        if (!intrinsic || !supportedType(intrinsic->getType())) {
            std::cerr << "Unsupported camera type." << std::endl;
            continue;
        }
        const std::vector<double> params = intrinsic->getParams();
        if (!params.empty())
            intrinsicBlocks[id] = {intrinsicStorage.size(), params.size()};
        intrinsicStorage.insert(intrinsicStorage.end(), params.begin(), params.end());
    }
    const auto intrinsicBlock = [&](IndexT id) { return intrinsicStorage.data() + intrinsicBlocks.at(id).first; };
    for (const auto &[id, range] : intrinsicBlocks) {
        double *block = intrinsicBlock(id);
        const int size = static_cast<int>(range.second);
        problem.AddParameterBlock(block, size);
        ordering->AddElementToGroup(block, 1);
        if (intrinsicsNone || options.constantIntrinsics.count(id))
            problem.SetParameterBlockConstant(block);
        else
            restrictBlock(problem, block, size,
                          scene.intrinsics.at(id)->subsetParameterization(options.adjustIntrinsics));
    }

    // Adds one reprojection residual on [intrinsic,] pose, point.
    const auto addReprojection = [&](ceres::CostFunction *cost, ceres::LossFunction *loss, const View &view,
                                     double *point) {
        double *pose = poseBlocks.at(view.id_pose);
        if (intrinsicBlocks.count(view.id_intrinsic))
            problem.AddResidualBlock(cost, loss, intrinsicBlock(view.id_intrinsic), pose, point);
        else
            problem.AddResidualBlock(cost, loss, pose, point);
    };

    std::size_t skippedObservations = 0;
    const double sigma = mOptions.tiePointSigma;
    std::vector<Eigen::Vector3d> pointStorage;
    pointStorage.reserve(scene.structure.size());
    std::vector<Landmark *> adjustedLandmarks;
    std::vector<double *> landmarkBlocks;
    for (auto &[id, landmark] : scene.structure) {
        pointStorage.push_back(landmark.X);
        double *point = pointStorage.back().data();
        bool used = false;
        for (auto &[viewId, observation] : landmark.obs) {
            const View *view = definedView(scene, viewId);
            if (!view) {
                ++skippedObservations;
                continue;
            }
            ceres::CostFunction *cost = makeCostFunction(scene.intrinsics.at(view->id_intrinsic).get(),
                                                         observation.x.data(), usableScale(observation.scale), sigma);
            if (!cost) {
                std::cerr << "Cannot create a CostFunction for this camera model." << std::endl;
                return false;
            }
            ceres::LossFunction *loss =
                mOptions.useLossFunction ? new ceres::HuberLoss(huberParameter(sigma)) : nullptr;
            addReprojection(cost, loss, *view, point);
            used = true;
        }
        if (!used) {
            pointStorage.pop_back();
            continue;
        }
        adjustedLandmarks.push_back(&landmark);
        landmarkBlocks.push_back(point);
        ordering->AddElementToGroup(point, 0);
        if (!options.adjustStructure)
            problem.SetParameterBlockConstant(point);
    }

    if (options.useControlPoints)
        for (auto &[id, point] : scene.control_points) {
            bool used = false;
            for (auto &[viewId, observation] : point.obs) {
                const View *view = definedView(scene, viewId);
                if (!view) {
                    ++skippedObservations;
                    continue;
                }
                ceres::CostFunction *cost = makeCostFunction(scene.intrinsics.at(view->id_intrinsic).get(),
                                                             observation.x.data(), 1.0, options.controlPointWeight);
                if (!cost)
                    continue;
                std::cout << "Using GCP " << id << " on image " << viewId << std::endl;
                addReprojection(cost, nullptr, *view, point.X.data());
                used = true;
            }
            if (used)
                problem.SetParameterBlockConstant(point.X.data());
            else if (point.obs.empty())
                std::cerr << "Cannot use this GCP id: " << id << ". There is not linked image observation."
                          << std::endl;
        }

    std::size_t leftOutPriors = 0;
    for (const auto &[id, view] : scene.views) {
        const auto *priors = dynamic_cast<const ViewPriors *>(view.get());
        if (!priors || !scene.IsPoseAndIntrinsicDefined(priors))
            continue;
        double *pose = poseBlocks.at(priors->id_pose);
        if (options.usePosePriors && priors->use_pose_center_prior) {
            if (usableDeviation(priors->center_weight)) {
                using Weighted = WeightedCostFunction<PoseCenterConstraintCostFunction, 3>;
                auto *cost = new ceres::AutoDiffCostFunction<Weighted, 3, 12>(
                    new Weighted(new PoseCenterConstraintCostFunction(asArray(priors->pose_center),
                                                                      asArray(priors->sensor_offset.center())),
                                 reciprocal(priors->center_weight)));
                ceres::LossFunction *loss =
                    mOptions.priorLossScale > 0.0 ? new ceres::CauchyLoss(mOptions.priorLossScale) : nullptr;
                problem.AddResidualBlock(cost, loss, pose);
            } else {
                ++leftOutPriors;
            }
        }
        // A velocity held constant leaves its prior nothing to pull.
        const bool velocityHeld = options.constantMotionCentres.count(priors->id_pose) != 0;
        if (priors->use_motion_prior && !velocityHeld) {
            if (usableDeviation(priors->motion_center_weight)) {
                using Weighted = WeightedCostFunction<PoseCenterMotionConstraint, 3>;
                auto *cost = new ceres::AutoDiffCostFunction<Weighted, 3, 12>(
                    new Weighted(new PoseCenterMotionConstraint(asArray(priors->motion_center)),
                                 reciprocal(priors->motion_center_weight)));
                problem.AddResidualBlock(cost, nullptr, pose);
            } else {
                ++leftOutPriors;
            }
        }
    }

    if (verbose) {
        if (skippedObservations > 0)
            std::cout << "Skipped observations in views without pose or intrinsic: " << skippedObservations
                      << std::endl;
        if (leftOutPriors > 0)
            std::cout << "Priors left out (standard deviation not positive and finite): " << leftOutPriors
                      << std::endl;
        std::cout << "stats before:\n";
        reprojectionStatistics(scene);
    }

    ceres::Solver::Options solver;
    if (mOptions.maxIterations)
        solver.max_num_iterations = *mOptions.maxIterations;
    if (mOptions.maxLinearSolverIterations)
        solver.max_linear_solver_iterations = *mOptions.maxLinearSolverIterations;
    solver.linear_solver_type = ceresType(mOptions.linearSolverType);
    solver.preconditioner_type = ceresType(mOptions.preconditionerType);
    solver.linear_solver_ordering = ordering;
    solver.logging_type = ceres::SILENT;
    solver.parameter_tolerance = mOptions.parameterTolerance;
    solver.sparse_linear_algebra_library_type = ceresType(mOptions.sparseLinearAlgebraLibrary);
    solver.minimizer_progress_to_stdout = verbose;
    solver.num_threads = static_cast<int>(mOptions.threadCount);
    if (mOptions.functionTolerance)
        solver.function_tolerance = *mOptions.functionTolerance;
    if (mOptions.gradientTolerance)
        solver.gradient_tolerance = *mOptions.gradientTolerance;
    if (mOptions.maxConsecutiveNonmonotonicSteps)
        solver.max_consecutive_nonmonotonic_steps = *mOptions.maxConsecutiveNonmonotonicSteps;
    if (mOptions.maxConsecutiveInvalidSteps)
        solver.max_num_consecutive_invalid_steps = *mOptions.maxConsecutiveInvalidSteps;
    if (mOptions.useInnerIterations)
        solver.use_inner_iterations = *mOptions.useInnerIterations;
    if (mOptions.useNonmonotonicSteps)
        solver.use_nonmonotonic_steps = *mOptions.useNonmonotonicSteps;
    auto inner = std::make_shared<ceres::ParameterBlockOrdering>(*ordering);
    for (const auto &[id, range] : intrinsicBlocks)
        inner->Remove(intrinsicBlock(id));
    inner->Reverse();
    solver.inner_iteration_ordering = inner;
    const SolverChoice choice =
        solverChoice(mOptions, scene.poses.size(), static_cast<std::size_t>(problem.NumResiduals()));
    solver.linear_solver_type = ceresType(choice.linearSolverType);
    solver.preconditioner_type = ceresType(choice.preconditionerType);
    solver.num_threads = static_cast<int>(choice.threadCount);
    if (iterationCallback)
        solver.callbacks.push_back(iterationCallback);

    ceres::Solver::Summary summary;
    ceres::Solve(solver, &problem, &summary);
    if (mOptions.printSolverSummary)
        std::cout << summary.FullReport() << std::endl;
    if (!summary.IsSolutionUsable()) {
        std::cout << "Bundle Adjustment failed." << std::endl;
        return false;
    }

    if (verbose) {
        const double residuals = summary.num_residuals;
        std::cout << std::endl
                  << "Bundle Adjustment statistics (approximated RMSE):\n"
                  << " #views: " << scene.views.size() << "\n"
                  << " #poses: " << scene.poses.size() << "\n"
                  << " #intrinsics: " << scene.intrinsics.size() << "\n"
                  << " #tracks: " << scene.structure.size() << "\n"
                  << " #residuals: " << summary.num_residuals << "\n"
                  << " Initial RMSE: " << std::sqrt(summary.initial_cost / residuals) << "\n"
                  << " Final RMSE: " << std::sqrt(summary.final_cost / residuals) << "\n"
                  << " Time (s): " << summary.total_time_in_seconds << "\n"
                  << std::endl;
        std::cout << "Frozen gauge pose: ";
        if (frozen == UndefinedIndexT)
            std::cout << "none";
        else
            std::cout << frozen;
        std::cout << std::endl;
        if (options.usePosePriors)
            std::cout << "Usable motion priors: " << int(options.usePosePriors) << std::endl;
    }

    if (!extrinsicsNone)
        for (auto &[id, pose] : scene.poses)
            writePoseBlock(poseBlocks.at(id), pose);
    if (!intrinsicsNone)
        for (const auto &[id, range] : intrinsicBlocks) {
            const double *block = intrinsicBlock(id);
            scene.intrinsics.at(id)->updateFromParams(std::vector<double>(block, block + range.second));
        }
    if (options.adjustStructure)
        for (std::size_t i = 0; i < adjustedLandmarks.size(); ++i)
            adjustedLandmarks[i]->X = Eigen::Map<const Eigen::Vector3d>(landmarkBlocks[i]);

    if (information)
        poseInformation(problem, poseBlocks, landmarkBlocks, options, solver.num_threads, *information);
    if (verbose) {
        std::cout << "stats after:\n";
        reprojectionStatistics(scene);
    }
    centring.restore();
    if (options.usePosePriors)
        posePriorStatistics(priorsBefore, posePriorPairs(scene));
    return true;
}

} // namespace mvg::sfm
