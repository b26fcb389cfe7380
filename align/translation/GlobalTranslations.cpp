#include "align/translation/GlobalTranslations.h"

#include "align/translation/LinearProgram.h"
#include "camera/mvg/graph/CleanGraph.h"

#include <ceres/ceres.h>

#include <random>
#include <set>

namespace align {

namespace {

// The motions whose poses both lie in the largest 2-edge-connected component, with their
// group index; the component's poses in component.
std::vector<std::pair<std::size_t, const RelativeMotion *>> componentMotions(const RelativeMotionGroups &groups,
                                                                              std::set<mvg::IndexT> &component)
{
    mvg::Pair_Set pairs;
    for (const auto &group : groups)
        for (const RelativeMotion &m : group)
            pairs.insert(m.poses);
    component = mvg::graph::CleanGraph_KeepLargestBiEdge_Nodes(pairs);
    std::vector<std::pair<std::size_t, const RelativeMotion *>> motions;
    for (std::size_t g = 0; g < groups.size(); ++g)
        for (const RelativeMotion &m : groups[g])
            if (component.count(m.poses.first) && component.count(m.poses.second))
                motions.emplace_back(g, &m);
    return motions;
}

struct ChordalResidual
{
    Eigen::Vector3d direction;

    template <typename T>
    bool operator()(const T *ci, const T *cj, T *residual) const
    {
        const T dx = cj[0] - ci[0], dy = cj[1] - ci[1], dz = cj[2] - ci[2];
        const T norm = ceres::sqrt(dx * dx + dy * dy + dz * dz + T(1e-12));
        residual[0] = dx / norm - T(direction.x());
        residual[1] = dy / norm - T(direction.y());
        residual[2] = dz / norm - T(direction.z());
        return true;
    }
};

} // namespace

bool averageTranslationsL1(const RelativeMotionGroups &groups, const std::map<mvg::IndexT, Eigen::Matrix3d> &rotations,
                           std::map<mvg::IndexT, Eigen::Vector3d> &centres, double *objective)
{
    std::set<mvg::IndexT> component;
    const auto motions = componentMotions(groups, component);
    if (component.size() < 3)
        return false;

    LinearProgram lp;
    std::map<mvg::IndexT, std::size_t> first; // index of a pose's translation x
    for (mvg::IndexT pose : component) {
        const bool anchor = first.empty();
        first[pose] = lp.addVariable(0.0, anchor ? 0.0 : -LinearProgram::infinity, anchor ? 0.0 : LinearProgram::infinity);
        for (int c = 1; c < 3; ++c)
            lp.addVariable(0.0, anchor ? 0.0 : -LinearProgram::infinity, anchor ? 0.0 : LinearProgram::infinity);
    }
    std::map<std::size_t, std::size_t> scaleOf;
    for (const auto &[group, motion] : motions)
        if (!scaleOf.count(group))
            scaleOf[group] = lp.addVariable(0.0, 1.0);
    for (const auto &[group, motion] : motions) {
        const std::size_t ti = first.at(motion->poses.first), tj = first.at(motion->poses.second);
        for (int c = 0; c < 3; ++c) {
            // The residual split into its positive and negative parts: one equality per
            // component (half the rows of a two-sided bound, and a quicker simplex).
            const std::size_t above = lp.addVariable(1.0, 0.0);
            const std::size_t below = lp.addVariable(1.0, 0.0);
            std::vector<std::pair<std::size_t, double>> terms{{tj + c, 1.0}};
            for (int d = 0; d < 3; ++d)
                terms.emplace_back(ti + d, -motion->rotation(c, d));
            terms.emplace_back(scaleOf.at(group), -motion->translation[c]);
            terms.emplace_back(above, -1.0);
            terms.emplace_back(below, 1.0);
            lp.addRow(terms, 0.0, 0.0);
        }
    }
    std::vector<double> x;
    if (!lp.solve(x, objective))
        return false;
    centres.clear();
    for (const auto &[pose, index] : first) {
        const Eigen::Vector3d T(x[index], x[index + 1], x[index + 2]);
        centres[pose] = -rotations.at(pose).transpose() * T;
    }
    return true;
}

bool averageTranslationsChordal(const RelativeMotionGroups &groups,
                                const std::map<mvg::IndexT, Eigen::Matrix3d> &rotations, bool softL1,
                                std::map<mvg::IndexT, Eigen::Vector3d> &centres)
{
    std::set<mvg::IndexT> component;
    const auto motions = componentMotions(groups, component);
    if (component.size() < 3)
        return false;

    std::map<mvg::IndexT, Eigen::Vector3d> estimate;
    std::mt19937 random(1);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    for (mvg::IndexT pose : component)
        estimate[pose] = Eigen::Vector3d(uniform(random), uniform(random), uniform(random));

    // World direction from centre i to centre j: -R_jᵀ t_ij.
    std::vector<std::pair<mvg::Pair, Eigen::Vector3d>> directions;
    for (const auto &entry : motions) {
        const RelativeMotion &motion = *entry.second;
        const Eigen::Vector3d direction = -rotations.at(motion.poses.second).transpose() * motion.translation;
        if (direction.norm() > 0.0)
            directions.emplace_back(motion.poses, direction.normalized());
    }
    // Two passes: the robust solve from the seeded start, then again from its result over the
    // directions it leaves within kInlierChord (about 11 degrees) of their edge.
    constexpr double kInlierChord = 0.2;
    std::vector<char> inlier(directions.size(), 1);
    std::vector<mvg::IndexT> placed;
    for (int pass = 0; pass < 2; ++pass) {
        ceres::Problem problem;
        for (std::size_t e = 0; e < directions.size(); ++e) {
            if (!inlier[e])
                continue;
            auto *cost =
                new ceres::AutoDiffCostFunction<ChordalResidual, 3, 3, 3>(new ChordalResidual{directions[e].second});
            ceres::LossFunction *loss = softL1 ? static_cast<ceres::LossFunction *>(new ceres::SoftLOneLoss(0.1))
                                               : new ceres::HuberLoss(0.1);
            problem.AddResidualBlock(cost, loss, estimate[directions[e].first.first].data(),
                                     estimate[directions[e].first.second].data());
        }
        // The lowest pose still joined by a direction holds the frame; poses that lost all their
        // directions are left out.
        placed.clear();
        for (mvg::IndexT pose : component)
            if (problem.HasParameterBlock(estimate[pose].data()))
                placed.push_back(pose);
        if (placed.size() < 3)
            return false;
        problem.SetParameterBlockConstant(estimate[placed.front()].data());

        ceres::Solver::Options options;
        options.linear_solver_type = ceres::SPARSE_NORMAL_CHOLESKY;
        options.max_num_iterations = 400;
        options.num_threads = 1;
        options.logging_type = ceres::SILENT;
        options.minimizer_progress_to_stdout = false;
        options.function_tolerance = 1e-12;
        options.parameter_tolerance = 1e-12;
        ceres::Solver::Summary summary;
        ceres::Solve(options, &problem, &summary);
        if (!summary.IsSolutionUsable())
            return false;
        for (std::size_t e = 0; e < directions.size(); ++e) {
            const Eigen::Vector3d between =
                estimate[directions[e].first.second] - estimate[directions[e].first.first];
            inlier[e] = (between.normalized() - directions[e].second).norm() < kInlierChord;
        }
    }
    centres.clear();
    for (mvg::IndexT pose : placed)
        centres[pose] = estimate[pose];
    return true;
}

} // namespace align
