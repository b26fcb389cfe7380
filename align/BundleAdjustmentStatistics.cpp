#include "align/BundleAdjustmentStatistics.h"

#include "camera/mvg/numeric/DampedPseudoInverse3.h"
#include "camera/mvg/numeric/Statistics.h"

#include <ceres/crs_matrix.h>
#include <ceres/problem.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <unordered_map>

namespace mvg::sfm {

namespace {

double medianOf(std::vector<double> values)
{
    return minMaxMeanMedian(std::move(values)).median;
}

// Where a Jacobian column belongs.
struct Column
{
    int block;
    int index;
    bool landmark;
};

} // namespace

const View *definedView(const SfM_Data &scene, IndexT viewId)
{
    const auto it = scene.views.find(viewId);
    if (it == scene.views.end() || !scene.IsPoseAndIntrinsicDefined(it->second.get()) ||
        !scene.intrinsics.at(it->second->id_intrinsic))
        return nullptr;
    return it->second.get();
}

void reprojectionStatistics(const SfM_Data &scene)
{
    double sum = 0.0, sumSquares = 0.0;
    std::size_t count = 0;
    for (const auto &[id, landmark] : scene.structure)
        for (const auto &[viewId, observation] : landmark.obs) {
            const View *view = definedView(scene, viewId);
            if (!view)
                continue;
            const cameras::IntrinsicBase &intrinsic = *scene.intrinsics.at(view->id_intrinsic);
            const double t = intrinsic.shutter() ? intrinsic.shutter()->timeAtPixel(observation.x) : 0.0;
            const Eigen::Vector3d P = scene.poses.at(view->id_pose).transformAt(landmark.X, t);
            const double error = (observation.x - intrinsic.project(P)).norm();
            sum += error;
            sumSquares += error * error;
            ++count;
        }
    if (count == 0)
        return;
    std::cout << "mean reprojection euclidian error:" << sum / count << std::endl;
    std::cout << "mean reprojection RMS error:" << std::sqrt(sumSquares / count) << std::endl;
}

std::vector<std::pair<Eigen::Vector3d, Eigen::Vector3d>> posePriorPairs(const SfM_Data &scene)
{
    std::vector<std::pair<Eigen::Vector3d, Eigen::Vector3d>> pairs;
    for (const auto &[id, view] : scene.views) {
        const auto *priors = dynamic_cast<const ViewPriors *>(view.get());
        if (!priors || !priors->use_pose_center_prior || !scene.IsPoseAndIntrinsicDefined(priors))
            continue;
        const geometry::Pose3 &pose = scene.poses.at(priors->id_pose);
        const Eigen::Vector3d sensor = pose.center() + pose.rotation().transpose() * priors->sensor_offset.center();
        pairs.emplace_back(sensor, priors->pose_center);
    }
    return pairs;
}

void posePriorStatistics(const std::vector<std::pair<Eigen::Vector3d, Eigen::Vector3d>> &before,
                         const std::vector<std::pair<Eigen::Vector3d, Eigen::Vector3d>> &after)
{
    if (after.size() <= 3)
        return;
    const auto distances = [](const std::vector<std::pair<Eigen::Vector3d, Eigen::Vector3d>> &pairs) {
        std::vector<double> d;
        for (const auto &[sensor, prior] : pairs)
            d.push_back((sensor - prior).norm());
        return d;
    };
    std::cout << "Pose prior statistics (user units):\n";
    std::cout << " - Starting median fitting error: " << medianOf(distances(before)) << "\n";
    std::cout << " - Final fitting error:";
    printMinMaxMeanMedian(std::cout, distances(after));
}

void poseInformation(ceres::Problem &problem, const std::map<IndexT, double *> &poseBlocks,
                     const std::vector<double *> &landmarkBlocks, const BundleAdjustmentOptimizeOptions &options,
                     int threadCount, PoseInformationMap &information)
{
    information.clear();
    const auto bits = static_cast<std::uint32_t>(options.adjustExtrinsics);
    int n = 0;
    for (std::uint32_t bit : {2u, 4u, 8u, 16u})
        n += (bits & bit) ? 3 : 0;
    if (options.adjustExtrinsics == ExtrinsicParameterType::NONE || n == 0)
        return;

    std::vector<IndexT> poseIds;
    std::vector<double *> blocks;
    for (const auto &[id, block] : poseBlocks)
        if (problem.HasParameterBlock(block) && !problem.IsParameterBlockConstant(block)) {
            poseIds.push_back(id);
            blocks.push_back(block);
        }
    const std::size_t poseCount = blocks.size();
    if (options.adjustStructure)
        for (double *block : landmarkBlocks)
            if (problem.HasParameterBlock(block) && !problem.IsParameterBlockConstant(block))
                blocks.push_back(block);
    const std::size_t landmarkCount = blocks.size() - poseCount;
    const int columns = static_cast<int>(poseCount) * n + static_cast<int>(landmarkCount) * 3;

    ceres::Problem::EvaluateOptions evaluate;
    evaluate.parameter_blocks = blocks;
    evaluate.apply_loss_function = true;
    evaluate.num_threads = std::max(1, threadCount);
    double cost = 0.0;
    ceres::CRSMatrix jacobian;
    if (!problem.Evaluate(evaluate, &cost, nullptr, nullptr, &jacobian) || jacobian.num_cols != columns ||
        jacobian.num_rows < 1)
        return;

    std::vector<Column> table(columns);
    for (int c = 0; c < columns; ++c) {
        const int poseColumns = static_cast<int>(poseCount) * n;
        table[c] = c < poseColumns ? Column{c / n, c % n, false}
                                   : Column{(c - poseColumns) / 3, (c - poseColumns) % 3, true};
    }
    std::vector<Eigen::MatrixXd> U(poseCount, Eigen::MatrixXd::Zero(n, n));
    std::vector<Eigen::Matrix3d> V(landmarkCount, Eigen::Matrix3d::Zero());
    std::vector<std::unordered_map<int, Eigen::MatrixXd>> W(landmarkCount);

    std::vector<std::pair<int, double>> kept;
    for (int row = 0; row < jacobian.num_rows; ++row) {
        kept.clear();
        int pose = -1, landmark = -1;
        bool coupled = false;
        for (int k = jacobian.rows[row]; k < jacobian.rows[row + 1]; ++k) {
            const int c = jacobian.cols[k];
            const double value = jacobian.values[k];
            if (c < 0 || c >= columns || !std::isfinite(value) || std::abs(value) < 1e-15)
                continue;
            int &owner = table[c].landmark ? landmark : pose;
            if (owner >= 0 && owner != table[c].block)
                coupled = true;
            owner = table[c].block;
            kept.emplace_back(c, value);
        }
        if (coupled)
            continue;
        for (std::size_t a = 0; a < kept.size(); ++a)
            for (std::size_t b = a; b < kept.size(); ++b) {
                const Column &ca = table[kept[a].first], &cb = table[kept[b].first];
                const double product = kept[a].second * kept[b].second;
                if (ca.landmark && cb.landmark) {
                    V[ca.block](ca.index, cb.index) += product;
                    if (a != b)
                        V[ca.block](cb.index, ca.index) += product;
                } else if (!ca.landmark && !cb.landmark) {
                    U[ca.block](ca.index, cb.index) += product;
                    if (a != b)
                        U[ca.block](cb.index, ca.index) += product;
                } else {
                    const Column &p = ca.landmark ? cb : ca;
                    const Column &l = ca.landmark ? ca : cb;
                    auto it = W[l.block].find(p.block);
                    if (it == W[l.block].end())
                        it = W[l.block].emplace(p.block, Eigen::MatrixXd::Zero(n, 3)).first;
                    it->second(p.index, l.index) += product;
                }
            }
    }

    std::vector<Eigen::MatrixXd> S = U;
    for (std::size_t l = 0; l < landmarkCount; ++l) {
        const Eigen::Matrix3d vs = 0.5 * (V[l] + V[l].transpose());
        const double lambda = 1e-8 * std::max(1.0, vs.diagonal().cwiseAbs().maxCoeff());
        const Eigen::Matrix3d inverse = DampedPseudoInverse3(vs, lambda);
        for (const auto &[p, w] : W[l])
            S[p] -= w * inverse * w.transpose();
    }
    for (std::size_t p = 0; p < poseCount; ++p) {
        const Eigen::MatrixXd m = 0.5 * (S[p] + S[p].transpose());
        if (m.allFinite())
            information[poseIds[p]] = m;
    }
}

} // namespace mvg::sfm
