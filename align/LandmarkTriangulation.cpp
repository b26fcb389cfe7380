#include "align/LandmarkTriangulation.h"

#include "align/Bundle_Adjustment_Ceres.h"
#include "camera/BundleToSfmData.h"
#include "camera/CameraModel.h"
#include "camera/Shutter.h"

#include <Eigen/Eigenvalues>
#include <iostream>
#include <limits>
#include <vector>

namespace {

bool usable(const Bundle &bundle, Bundle::Id viewId, const Bundle::GroundControlPoint::Observation &observation)
{
    // A calibration without a camera model cannot give a ray.
    return observation.enabled && bundle.isViewOriented(viewId) &&
           bundle.intrinsics.at(bundle.views.at(viewId).id_intrinsic).camera != nullptr;
}

bool fail(Bundle::GroundControlPoint &record)
{
    record.position.setConstant(std::numeric_limits<double>::quiet_NaN());
    return false;
}

} // namespace

bool triangulateAlgebraic(const std::vector<Eigen::Vector3d> &bearings,
                          const std::vector<Eigen::Matrix<double, 3, 4>> &matrices, Eigen::Vector3d &point)
{
    // Origin at the first camera for conditioning.
    const Eigen::Vector3d origin = -matrices[0].leftCols<3>().transpose() * matrices[0].col(3);
    Eigen::Matrix4d normal = Eigen::Matrix4d::Zero();
    for (std::size_t i = 0; i < bearings.size(); ++i) {
        Eigen::Matrix<double, 3, 4> shifted = matrices[i];
        shifted.col(3) += matrices[i].leftCols<3>() * origin;
        const Eigen::Matrix<double, 3, 4> q = shifted - bearings[i] * (bearings[i].transpose() * shifted);
        normal += q.transpose() * q;
    }
    const Eigen::SelfAdjointEigenSolver<Eigen::Matrix4d> solver(normal);
    if (solver.info() != Eigen::Success)
        return false;
    const Eigen::Vector4d homogeneous = solver.eigenvectors().col(0);
    point = homogeneous.head<3>() / homogeneous[3] + origin;
    return true;
}

bool triangulateLandmarks(const Bundle &bundle, Bundle::GroundControlPoint &record)
{
    std::vector<Eigen::Vector3d> bearings;
    std::vector<Eigen::Matrix<double, 3, 4>> matrices;
    bearings.reserve(record.observations.size());
    matrices.reserve(record.observations.size());
    for (const auto &entry : record.observations) {
        if (!usable(bundle, entry.first, entry.second))
            continue;
        const Bundle::View &view = bundle.views.at(entry.first);
        const CameraModel &camera = *bundle.intrinsics.at(view.id_intrinsic).camera;
        const Pose &pose = bundle.poses.at(view.id_pose);
        const Eigen::Vector2d &pixel = entry.second.position;
        const double time = camera.shutter()->timeAtPixel(pixel, static_cast<std::uint64_t>(camera.width()),
                                                          static_cast<std::uint64_t>(camera.height()));
        bearings.push_back(camera.bearingVector(pixel));
        matrices.push_back(pose.asMatrixAt(time));
    }
    if (bearings.size() < 2)
        return fail(record);

    Eigen::Vector3d point;
    if (!triangulateAlgebraic(bearings, matrices, point)) {
        std::cout << "Failed triangulating point!" << std::endl;
        return fail(record);
    }
    // Parallel rays put the point at infinity: refuse it before the refinement.
    if (!point.allFinite())
        return fail(record);
    for (std::size_t i = 0; i < bearings.size(); ++i) {
        const Eigen::Vector3d x = matrices[i] * point.homogeneous();
        if (!(x.dot(bearings[i]) > 0.0) || !(x.z() > 0.0))
            return fail(record);
    }
    record.position = point;

    mvg::sfm::SfM_Data scene;
    std::set<mvg::IndexT> locked;
    bundleToSfmData(QDir(), bundle, nullptr, scene, locked, false, false, false);
    mvg::sfm::Landmark &landmark = scene.structure[0];
    landmark.X = point;
    for (const auto &entry : record.observations)
        if (usable(bundle, entry.first, entry.second))
            landmark.obs[static_cast<mvg::IndexT>(entry.first)] =
                mvg::sfm::Observation(entry.second.position, mvg::UndefinedIndexT, 1.0f);

    mvg::sfm::Bundle_Adjustment_Ceres adjuster(mvg::sfm::BundleAdjustmentCeresOptions(false, true));
    mvg::sfm::BundleAdjustmentOptimizeOptions options;
    options.adjustIntrinsics = mvg::cameras::IntrinsicParameterType::NONE;
    options.adjustExtrinsics = mvg::sfm::ExtrinsicParameterType::NONE;
    options.adjustStructure = true;
    options.controlPointWeight = 0.0;
    options.useControlPoints = false;
    options.usePosePriors = false;
    if (!adjuster.Adjust(scene, options))
        return false;
    record.position = scene.structure.at(0).X;
    return true;
}
