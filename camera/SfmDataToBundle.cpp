#include "camera/SfmDataToBundle.h"

#include "camera/CameraModel.h"

#include <iostream>

namespace {

// Takes the scene intrinsic into camera and leaves camera ready for geometry.
void takeIntrinsic(CameraModel &camera, const std::shared_ptr<mvg::cameras::IntrinsicBase> &intrinsic)
{
    camera.applyIntrinsic(intrinsic);
    // A camera whose values did not change is not rebuilt by applyIntrinsic;
    // one never built before (no intrinsic yet) would stay unusable.
    if (!camera.intrinsic())
        camera.updateIntrinsic();
}

void updateIntrinsics(const mvg::sfm::SfM_Data &scene, Bundle &bundle)
{
    for (const auto &[id, intrinsic] : scene.intrinsics) {
        const Bundle::Id key = id;
        const auto adjusted = bundle.intrinsics.find(key);
        if (adjusted != bundle.intrinsics.end()) {
            if (adjusted->second.camera)
                takeIntrinsic(*adjusted->second.camera, intrinsic);
            continue;
        }
        const auto prior = bundle.intrinsics_prior.find(key);
        if (prior == bundle.intrinsics_prior.end() || !prior->second.camera)
            continue; // outside the contract: the scene did not come from this bundle
        CameraIntrinsicParameters record;
        record.copyFieldsFrom(prior->second);
        record.camera = cloneCamera(prior->second.camera.get());
        takeIntrinsic(*record.camera, intrinsic);
        record.camera->setLocked(false);
        bundle.intrinsics[key] = std::move(record);
    }
}

void updatePoses(const mvg::sfm::SfM_Data &scene, Bundle &bundle)
{
    for (const auto &[id, scenePose] : scene.poses) {
        Pose pose(scenePose.rotation(), scenePose.center());
        pose.motion() = Pose::Motion(scenePose.motion().rotation, scenePose.motion().center);
        bundle.poses[id] = pose;
        std::cout << "SfmDataToBundle" << " pose: " << id << " motion: " << pose.motion().center << std::endl;
        std::cout << "SfmDataToBundle" << " pose: " << id << " rotation: " << pose.motion().rotation.angle()
                  << std::endl;
    }
    for (auto it = bundle.poses.begin(); it != bundle.poses.end();) {
        if (scene.poses.count(static_cast<mvg::IndexT>(it->first)))
            ++it;
        else
            it = bundle.poses.erase(it);
    }
}

void updateLandmarks(const mvg::sfm::SfM_Data &scene, Bundle &bundle)
{
    for (const auto &[id, sceneLandmark] : scene.structure) {
        Bundle::Landmark &landmark = bundle.landmarks[id]; // a new one is black
        landmark.position = sceneLandmark.X;
        landmark.observations.clear();
        for (const auto &[viewId, observation] : sceneLandmark.obs) {
            Bundle::Landmark::Observation &target = landmark.observations[viewId];
            target.position = observation.x;
            target.id_feature = observation.id_feat;
            target.scale = observation.scale;
        }
    }
    for (auto it = bundle.landmarks.begin(); it != bundle.landmarks.end();) {
        if (scene.structure.count(static_cast<mvg::IndexT>(it->first)))
            ++it;
        else
            it = bundle.landmarks.erase(it);
    }
}

} // namespace

void SfmDataToBundle(const mvg::sfm::SfM_Data &scene, Bundle &bundle)
{
    updateIntrinsics(scene, bundle);
    updatePoses(scene, bundle);
    updateLandmarks(scene, bundle);
}
