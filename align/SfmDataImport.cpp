#include "align/SfmDataImport.h"

#include "align/LandmarkTriangulation.h"
#include "camera/CameraModel.h"
#include "camera/Pinhole.h"
#include "camera/PinholeBrownT2.h"
#include "camera/PinholeFisheye.h"
#include "camera/PinholeRadialK1.h"
#include "camera/PinholeRadialK3.h"
#include "camera/mvg/sfm/SfM_Data_Json.h"
#include "core/Rotations.h"

#include <memory>

namespace {

using IntrinsicPtr = std::shared_ptr<mvg::cameras::IntrinsicBase>;

std::shared_ptr<CameraModel> cameraFor(mvg::cameras::EINTRINSIC type)
{
    switch (type) {
    case mvg::cameras::PINHOLE_CAMERA:
        return std::make_shared<Pinhole>();
    case mvg::cameras::PINHOLE_CAMERA_RADIAL1:
        return std::make_shared<PinholeRadialK1>();
    case mvg::cameras::PINHOLE_CAMERA_RADIAL3:
        return std::make_shared<PinholeRadialK3>();
    case mvg::cameras::PINHOLE_CAMERA_BROWN:
        return std::make_shared<PinholeBrownT2>();
    case mvg::cameras::PINHOLE_CAMERA_FISHEYE:
        return std::make_shared<PinholeFisheye>();
    default:
        return nullptr;
    }
}

// Sets the camera from the scene intrinsic and leaves it ready for geometry.
void takeIntrinsic(CameraModel &camera, const IntrinsicPtr &intrinsic)
{
    camera.applyIntrinsic(intrinsic);
    // A camera whose values did not change is not rebuilt by applyIntrinsic.
    if (!camera.intrinsic())
        camera.updateIntrinsic();
}

void readIntrinsics(const mvg::sfm::SfM_Data &scene, Bundle &bundle, std::set<mvg::IndexT> &withoutCamera)
{
    for (const auto &[id, intrinsic] : scene.intrinsics) {
        const std::shared_ptr<CameraModel> fresh = cameraFor(intrinsic->getType());
        if (!fresh)
            withoutCamera.insert(id);
        auto prior = bundle.intrinsics_prior.find(id);
        if (prior == bundle.intrinsics_prior.end()) {
            CameraIntrinsicParameters record;
            record.image_size = QSize(int(intrinsic->w()), int(intrinsic->h()));
            record.camera = fresh;
            if (record.camera)
                takeIntrinsic(*record.camera, intrinsic);
            prior = bundle.intrinsics_prior.emplace(id, std::move(record)).first;
        }
        CameraIntrinsicParameters adjusted;
        adjusted.copyFieldsFrom(prior->second);
        adjusted.camera = cloneCamera(prior->second.camera.get());
        if (adjusted.camera && fresh)
            takeIntrinsic(*adjusted.camera, intrinsic);
        bundle.intrinsics[id] = std::move(adjusted);
    }
}

void readPosePrior(const mvg::sfm::ViewPriors &priors, Bundle &bundle)
{
    PosePrior &prior = bundle.poses_prior[priors.id_view];
    prior.viewId = priors.id_view;
    prior.position = priors.pose_center;
    prior.position_precision = priors.center_weight;
    rotationToYawPitchRoll(priors.pose_rotation, prior.yaw, prior.pitch, prior.roll);
    if (priors.rotation_weight >= 0.0)
        prior.angle_precision = priors.rotation_weight;
}

void readControlPoints(const mvg::sfm::SfM_Data &scene, Bundle &bundle)
{
    for (const auto &[id, point] : scene.control_points) {
        // A new prior: not a control point, no target parameters.
        Bundle::GcpPrior &prior = bundle.ground_control_points_prior[id];
        prior = Bundle::GcpPrior();
        prior.name = QString::number(id);
        prior.position = point.X;
        Bundle::GroundControlPoint &gcp = bundle.ground_control_points[id];
        for (const auto &[viewId, observation] : point.obs) {
            Bundle::GroundControlPoint::Observation &target = gcp.observations[viewId];
            target.position = observation.x;
            target.enabled = true;
            target.automatic = false;
        }
        triangulateLandmarks(bundle, gcp);
    }
}

} // namespace

std::set<mvg::IndexT> readSfmDataIntoBundle(const mvg::sfm::SfM_Data &scene, Bundle &bundle)
{
    std::set<mvg::IndexT> withoutCamera;
    for (const auto &[id, view] : scene.views) {
        Bundle::View &record = bundle.views[id];
        record.id_view = view->id_view;
        record.id_pose = view->id_pose;
        record.id_intrinsic = view->id_intrinsic;
        record.image_path = QString::fromStdString(view->s_Img_path);
    }
    readIntrinsics(scene, bundle, withoutCamera);
    for (const auto &[id, pose] : scene.poses)
        bundle.poses[id] = Pose(pose.rotation(), pose.center());
    for (const auto &[id, point] : scene.structure) {
        Bundle::Landmark &landmark = bundle.landmarks[id];
        landmark.position = point.X;
        for (const auto &[viewId, observation] : point.obs) {
            Bundle::Landmark::Observation &target = landmark.observations[viewId];
            target.position = observation.x;
            target.id_feature = observation.id_feat;
            target.scale = observation.scale;
        }
    }
    for (const auto &entry : scene.views)
        if (const auto *priors = dynamic_cast<const mvg::sfm::ViewPriors *>(entry.second.get()))
            readPosePrior(*priors, bundle);
    readControlPoints(scene, bundle);
    return withoutCamera;
}

bool importSfmDataFile(const QString &path, Bundle &bundle, QString &error, std::set<mvg::IndexT> *withoutCamera,
                       QString *rootPath)
{
    mvg::sfm::SfM_Data scene;
    std::string reason;
    if (!mvg::sfm::LoadJson(scene, path.toUtf8().toStdString(), mvg::sfm::ALL, reason)) {
        error = QString::fromStdString(reason);
        return false;
    }
    // Built aside, so that nothing of a failed import reaches the bundle.
    Bundle imported;
    const std::set<mvg::IndexT> skipped = readSfmDataIntoBundle(scene, imported);
    bundle.copyFrom(imported);
    if (withoutCamera)
        withoutCamera->insert(skipped.begin(), skipped.end());
    if (rootPath)
        *rootPath = QString::fromStdString(scene.s_root_path);
    return true;
}
