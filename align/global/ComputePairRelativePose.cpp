#include "align/global/ComputePairRelativePose.h"

#include "align/Bundle_Adjustment_Ceres.h"
#include "camera/mvg/sfm/SfM_Robust_Model_Estimation.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>

namespace mvg::sfm {
namespace {

using Mat2X = Eigen::Matrix<double, 2, Eigen::Dynamic>;

// AC-RANSAC draws depend on the pose pair only, not on the thread that computes it.
std::uint32_t pairSeed(const Pair &posePair)
{
    return posePair.first * 2654435761u ^ (posePair.second + 0x9e3779b9u);
}

} // namespace

double RelativePoseWeight(std::vector<double> &angles)
{
    std::sort(angles.begin(), angles.end());
    const double median = angles.empty() ? 0.0 : angles[angles.size() / 2];
    return double(angles.size()) * std::max(median, 0.01);
}

Relative_Pose_Engine::Relative_Pair_Hessian ChooseRotationInformation(bool adjusted,
                                                                       const PoseInformationMap &information,
                                                                       IndexT poseJ, const geometry::Pose3 &pose,
                                                                       const TwoViewObservations &observations)
{
    Relative_Pose_Engine::Relative_Pair_Hessian result;
    if (adjusted)
    {
        const auto entry = information.find(poseJ);
        if (entry != information.end() && entry->second.rows() >= 6 && entry->second.cols() >= 6)
        {
            const Matrix6d H = entry->second.topLeftCorner<6, 6>();
            if (ConditionRotationHessian(H, &result.hessian))
            {
                result.producer = 1;
                return result;
            }
        }
    }
    result.producer = NumericRotationHessian(pose, observations, &result.hessian) ? 2 : 0;
    return result;
}

void ComputePairRelativePose(const Pair &posePair, const Pair_Set &viewPairs, const SfM_Data &scene,
                             const Matches_Provider &matches, const Features_Provider &features,
                             std::uint8_t triangulationMethod, bool computeHessians, RelativePoseResults &results)
{
    if (viewPairs.size() > 1)
    {
        std::cerr << "Compute relative pose between more than two view is not supported" << std::endl;
        return;
    }
    if (viewPairs.empty())
        return;
    const Pair viewPair = *viewPairs.begin();
    const View *viewI = scene.views.at(viewPair.first).get();
    const View *viewJ = scene.views.at(viewPair.second).get();
    const auto intrinsicI = scene.intrinsics.find(viewI->id_intrinsic);
    const auto intrinsicJ = scene.intrinsics.find(viewJ->id_intrinsic);
    if (intrinsicI == scene.intrinsics.end() || intrinsicJ == scene.intrinsics.end() || !intrinsicI->second ||
        !intrinsicJ->second)
        return;
    const cameras::IntrinsicBase &camI = *intrinsicI->second;
    const cameras::IntrinsicBase &camJ = *intrinsicJ->second;

    const matching::IndMatches &list = matches.pairWise_matches_.at(viewPair);
    // "map::at" for a view without features, even without matches.
    (void)features.getFeatures(viewPair.first);
    (void)features.getFeatures(viewPair.second);
    Mat2X u1(2, Eigen::Index(list.size())), u2(2, Eigen::Index(list.size()));
    for (std::size_t k = 0; k < list.size(); ++k)
    {
        u1.col(Eigen::Index(k)) =
            camI.get_ud_pixel(features.getFeature(viewPair.first, list[k].i_).coords().cast<double>());
        u2.col(Eigen::Index(k)) =
            camJ.get_ud_pixel(features.getFeature(viewPair.second, list[k].j_).coords().cast<double>());
    }

    RelativePose_Info robust;
    robust.initial_residual_tolerance = 6.25;
    if (!robustRelativePose(&camI, &camJ, u1, u2, robust, {camI.w(), camI.h()}, {camJ.w(), camJ.h()}, 4096,
                            pairSeed(posePair)))
        return;

    // The two-view scene: pose I is the identity, pose J the robust relative pose.
    SfM_Data pairScene;
    pairScene.views[viewI->id_view] = scene.views.at(viewPair.first);
    pairScene.views[viewJ->id_view] = scene.views.at(viewPair.second);
    pairScene.intrinsics[viewI->id_intrinsic] = intrinsicI->second;
    pairScene.intrinsics[viewJ->id_intrinsic] = intrinsicJ->second;
    pairScene.s_root_path = scene.s_root_path;
    pairScene.poses[viewI->id_pose] = geometry::Pose3();
    pairScene.poses[viewJ->id_pose] = robust.relativePose;
    const geometry::Pose3 &poseI = pairScene.poses[viewI->id_pose];
    const geometry::Pose3 &poseJ = pairScene.poses[viewJ->id_pose];

    std::vector<double> angles;
    std::vector<std::uint32_t> kept;
    angles.reserve(robust.vec_inliers.size());
    kept.reserve(robust.vec_inliers.size());
    for (const std::uint32_t k : robust.vec_inliers)
    {
        const Eigen::Vector3d bJ = camJ(u2.col(k));
        const Eigen::Vector3d bI = camI(u1.col(k));
        Eigen::Vector3d X;
        if (!multiview::Triangulate2View(poseI.rotation(), poseI.translation(), poseJ.rotation(),
                                         poseJ.translation(), bI, bJ, X,
                                         static_cast<multiview::ETriangulationMethod>(triangulationMethod)))
            continue;
        const Eigen::Vector3d a = bI.normalized();
        const Eigen::Vector3d b = poseJ.rotation().transpose() * bJ.normalized();
        if (a.cross(b).norm() < 1e-4)
            continue;
        if (poseI(X).z() <= 1e-6 || poseJ(X).z() <= 1e-6)
            continue;
        const features::SIOPointFeature &fI = features.getFeature(viewPair.first, list[k].i_);
        const features::SIOPointFeature &fJ = features.getFeature(viewPair.second, list[k].j_);
        Landmark &landmark = pairScene.structure[k];
        landmark.X = X;
        landmark.obs[viewI->id_view] = Observation(fI.coords().cast<double>(), list[k].i_, fI.scale());
        landmark.obs[viewJ->id_view] = Observation(fJ.coords().cast<double>(), list[k].j_, fJ.scale());
        angles.push_back(std::acos(std::clamp(a.dot(b), -1.0, 1.0)));
        kept.push_back(k);
    }

    const std::size_t n = angles.size();
    const std::size_t m = robust.vec_inliers.size();
    if (n < 13)
    {
        std::cerr << "Too few landmarks (" << n << ") left after filtering to refine the relative pose of pair ("
                  << posePair.first << "," << posePair.second << ") by BA; keeping the essential matrix pose."
                  << std::endl;
        results.poses[posePair] = robust.relativePose;
        return;
    }
    if (2 * n < m)
    {
        std::cerr << "More than half of the RANSAC inliers of pair (" << posePair.first << "," << posePair.second
                  << ") rejected by the parallax/cheirality filters (" << n << "/" << m
                  << " kept); keeping the essential matrix pose." << std::endl;
        results.poses[posePair] = robust.relativePose;
        return;
    }
    results.weights[posePair] = RelativePoseWeight(angles);

    BundleAdjustmentCeresOptions ceresOptions(false, false);
    ceresOptions.linearSolverType = BaLinearSolverType::DENSE_SCHUR;
    Bundle_Adjustment_Ceres adjuster(ceresOptions);
    BundleAdjustmentOptimizeOptions options;
    options.adjustIntrinsics = cameras::IntrinsicParameterType::NONE;
    options.adjustExtrinsics = ExtrinsicParameterType::ADJUST_ROTATION | ExtrinsicParameterType::ADJUST_CENTER;
    options.adjustStructure = true;
    options.useControlPoints = false;
    options.usePosePriors = false;
    PoseInformationMap information;
    const bool adjusted = computeHessians ? adjuster.adjustWithStatistics(pairScene, options, information)
                                          : adjuster.Adjust(pairScene, options);

    geometry::Pose3 relative = robust.relativePose;
    if (adjusted)
    {
        const geometry::Pose3 &p1 = pairScene.poses.at(viewI->id_pose);
        const geometry::Pose3 &p2 = pairScene.poses.at(viewJ->id_pose);
        const Eigen::Matrix3d Rrel = p2.rotation() * p1.rotation().transpose();
        const Eigen::Vector3d trel = p2.translation() - Rrel * p1.translation();
        relative = geometry::Pose3(Rrel, -Rrel.transpose() * trel);
    }
    if (computeHessians)
    {
        const TwoViewObservations observations(camI, camJ, u1, u2, kept);
        results.hessians[posePair] =
            ChooseRotationInformation(adjusted, information, viewJ->id_pose, relative, observations);
    }
    results.poses[posePair] = relative;
}

} // namespace mvg::sfm
