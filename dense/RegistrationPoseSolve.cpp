#include "dense/RegistrationPoseSolve.h"

#include "dense/PointToPlaneErrorGlobal.h"

#include <cmath>
#include <vector>

#include <ceres/ceres.h>

Eigen::Vector4d quaternionFromRotation(const Eigen::Matrix3d &m)
{
    Eigen::Vector4d q; // x, y, z, w
    const double trace = m(0, 0) + m(1, 1) + m(2, 2);
    if (trace > 0.0) {
        const double s = std::sqrt(trace + 1.0);
        q[3] = s / 2.0;
        const double f = 0.5 / s;
        q[0] = (m(2, 1) - m(1, 2)) * f;
        q[1] = (m(0, 2) - m(2, 0)) * f;
        q[2] = (m(1, 0) - m(0, 1)) * f;
        return q;
    }
    int i = 0;
    if (m(1, 1) > m(0, 0))
        i = 1;
    if (m(2, 2) > m(i, i))
        i = 2;
    const int j = (i + 1) % 3;
    const int k = (j + 1) % 3;
    const double s = std::sqrt(m(i, i) - m(j, j) - m(k, k) + 1.0);
    const double f = 0.5 / s;
    q[i] = s / 2.0;
    q[3] = (m(k, j) - m(j, k)) * f;
    q[j] = (m(j, i) + m(i, j)) * f;
    q[k] = (m(k, i) + m(i, k)) * f;
    return q;
}

Eigen::Matrix3d rotationFromQuaternion(const Eigen::Vector4d &q)
{
    const double x = q[0], y = q[1], z = q[2], w = q[3];
    Eigen::Matrix3d m;
    m << 1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w), //
        2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w), //
        2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y);
    return m;
}

namespace {

// Ends the solve once the run is halted; the caller's check point then throws.
class HaltCallback : public ceres::IterationCallback
{
public:
    explicit HaltCallback(const std::function<bool()> &halted)
        : mHalted(halted)
    {
    }
    ceres::CallbackReturnType operator()(const ceres::IterationSummary &) override
    {
        return mHalted() ? ceres::SOLVER_ABORT : ceres::SOLVER_CONTINUE;
    }

private:
    const std::function<bool()> &mHalted;
};

} // namespace

bool solvePoses(Frame::List &frames, const std::function<bool()> &halted, std::size_t *skippedPairs)
{
    const std::size_t n = frames.size();
    if (skippedPairs)
        *skippedPairs = 0;
    // Inputs the solver cannot step from (a pose or a loss scale that is not a
    // number) end it without a step and without a failure: refuse them first.
    for (const Frame::Ptr &frame : frames) {
        if (!frame->pose().allFinite())
            return false;
        if (frame->isFixed())
            continue;
        for (const Frame::Neighbour &entry : frame->neighbours())
            if (!entry.correspondences.empty() && !(std::isfinite(entry.scale) && entry.scale > 0.0))
                return false;
    }
    std::vector<Eigen::Vector4d> quaternions(n);
    std::vector<Eigen::Vector3d> translations(n);
    std::vector<bool> used(n, false);
    ceres::Problem problem;
    for (std::size_t f = 0; f < n; ++f) {
        const Eigen::Matrix4d &pose = frames[f]->pose();
        quaternions[f] = quaternionFromRotation(pose.topLeftCorner<3, 3>());
        translations[f] = pose.topRightCorner<3, 1>();
        problem.AddParameterBlock(quaternions[f].data(), 4, new ceres::EigenQuaternionManifold);
        problem.AddParameterBlock(translations[f].data(), 3);
        if (frames[f]->isFixed()) {
            problem.SetParameterBlockConstant(quaternions[f].data());
            problem.SetParameterBlockConstant(translations[f].data());
        }
    }

    bool anyResidual = false;
    std::size_t skipped = 0;
    for (std::size_t s = 0; s < n; ++s) {
        const Frame &source = *frames[s];
        if (source.isFixed())
            continue;
        for (const Frame::Neighbour &entry : source.neighbours()) {
            if (entry.correspondences.empty())
                continue;
            const std::size_t t = std::size_t(entry.otherFrame);
            const Frame &target = *frames.at(t);
            for (const Frame::Correspondence &pair : entry.correspondences) {
                const Eigen::Vector3d targetPoint = target.point(pair.target);
                const Eigen::Vector3d sourcePoint = source.point(pair.source);
                const Eigen::Vector3d targetNormal = target.normal(pair.target);
                if (!targetPoint.allFinite() || !sourcePoint.allFinite() || !targetNormal.allFinite()) {
                    ++skipped;
                    continue;
                }
                auto *cost = new ceres::AutoDiffCostFunction<PointToPlaneErrorGlobal, 1, 4, 3, 4, 3>(
                    new PointToPlaneErrorGlobal{targetPoint, sourcePoint, targetNormal});
                problem.AddResidualBlock(cost, new ceres::SoftLOneLoss(entry.scale), quaternions[s].data(),
                                         translations[s].data(), quaternions[t].data(), translations[t].data());
                used[s] = used[t] = true;
                anyResidual = true;
            }
        }
    }
    if (skippedPairs)
        *skippedPairs = skipped;
    if (!anyResidual)
        return true;

    ceres::Solver::Options options;
    options.minimizer_type = ceres::TRUST_REGION;
    options.trust_region_strategy_type = ceres::LEVENBERG_MARQUARDT;
    options.linear_solver_type = ceres::SPARSE_NORMAL_CHOLESKY;
    options.preconditioner_type = ceres::JACOBI;
    options.max_num_iterations = 50;
    options.num_threads = 1;
    options.function_tolerance = 1e-6;
    options.gradient_tolerance = 1e-10;
    options.parameter_tolerance = 1e-8;
    options.max_solver_time_in_seconds = 1e9;
    options.minimizer_progress_to_stdout = false;
    options.logging_type = ceres::SILENT;
    options.use_explicit_schur_complement = true;
    HaltCallback haltCallback(halted);
    if (halted)
        options.callbacks.push_back(&haltCallback);
    ceres::Solver::Summary summary;
    ceres::Solve(options, &problem, &summary);

    if (summary.termination_type == ceres::FAILURE || summary.termination_type == ceres::USER_FAILURE
        || !std::isfinite(summary.initial_cost) || !std::isfinite(summary.final_cost))
        return false;
    for (std::size_t f = 0; f < n; ++f)
        if (used[f] && !frames[f]->isFixed() && (!quaternions[f].allFinite() || !translations[f].allFinite()))
            return false;

    // Frames without pairs and fixed frames keep their poses bit for bit.
    for (std::size_t f = 0; f < n; ++f) {
        if (!used[f] || frames[f]->isFixed())
            continue;
        Eigen::Matrix4d pose = Eigen::Matrix4d::Identity();
        pose.topLeftCorner<3, 3>() = rotationFromQuaternion(quaternions[f]);
        pose.topRightCorner<3, 1>() = translations[f];
        frames[f]->setPose(pose);
    }
    return true;
}
