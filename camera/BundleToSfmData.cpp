#include "camera/BundleToSfmData.h"

#include "camera/CameraModel.h"
#include "camera/Shutter.h"
#include "camera/mvg/cameras/Shutter.h"

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

using mvg::IndexT;

// Refuses an id that the scene's 32-bit keys cannot hold: keeping the low bits
// would silently merge two records into one scene entry.
IndexT narrowed(Bundle::Id id, const char *what)
{
    if (id >= mvg::UndefinedIndexT)
        throw std::invalid_argument(std::string(what) + " id " + std::to_string(id) +
                                    " does not fit a 32-bit scene id");
    return static_cast<IndexT>(id);
}

bool passes(const std::set<Bundle::Id> *viewFilter, Bundle::Id viewId)
{
    return !viewFilter || viewFilter->count(viewId);
}

mvg::geometry::Pose3 scenePose(const Pose &pose)
{
    const Pose::Motion &motion = pose.motion();
    return mvg::geometry::Pose3(pose.rotation(), pose.center(),
                                mvg::geometry::Motion(motion.rotation, motion.center));
}

// Every id the conversion will narrow, checked before the scene is touched.
void checkIds(const Bundle &bundle, const std::set<Bundle::Id> *viewFilter, bool usePriorIntrinsics,
              bool withLandmarks, bool withControlPoints)
{
    for (const auto &[id, view] : bundle.views) {
        if (!passes(viewFilter, view.id_view) || !bundle.findCameraModel(view.id_intrinsic, usePriorIntrinsics))
            continue;
        narrowed(view.id_view, "View");
        narrowed(view.id_pose, "Pose");
        narrowed(view.id_intrinsic, "Intrinsic");
    }
    if (withLandmarks)
        for (const auto &[id, landmark] : bundle.landmarks)
            for (const auto &[viewId, observation] : landmark.observations)
                if (passes(viewFilter, viewId)) {
                    narrowed(id, "Tie point");
                    narrowed(viewId, "View");
                    narrowed(observation.id_feature, "Feature");
                }
    if (withControlPoints) {
        for (const auto &[id, prior] : bundle.ground_control_points_prior)
            if (!prior.control)
                narrowed(id, "Ground control point");
        for (const auto &[id, gcp] : bundle.ground_control_points)
            for (const auto &[viewId, observation] : gcp.observations)
                if (observation.enabled && passes(viewFilter, viewId))
                    narrowed(viewId, "View");
    }
}

std::shared_ptr<mvg::cameras::IntrinsicBase> sceneIntrinsic(const CameraModel &camera)
{
    std::shared_ptr<mvg::cameras::IntrinsicBase> source = camera.intrinsic();
    if (!source) {
        // A camera whose intrinsic was never built (updateIntrinsic): build it
        // on a clone, since the bundle is not ours to change.
        const std::unique_ptr<CameraModel> built(camera.clone());
        built->updateIntrinsic();
        source = built->intrinsic();
    }
    std::shared_ptr<mvg::cameras::IntrinsicBase> intrinsic(source->clone());
    const std::uint32_t w = intrinsic->w(), h = intrinsic->h();
    if (dynamic_cast<const RollingShutter *>(camera.shutter()))
        intrinsic->setShutter(std::make_shared<mvg::cameras::RollingShutter>(w, h));
    else
        intrinsic->setShutter(std::make_shared<mvg::cameras::GlobalShutter>(w, h));
    return intrinsic;
}

} // namespace

mvg::sfm::ViewPriors viewPriorsOf(const PosePrior &prior)
{
    mvg::sfm::ViewPriors priors;
    priors.use_pose_center_prior = prior.hasPositionPrecision();
    priors.center_weight = prior.position_precision;
    priors.pose_center = prior.position;
    const Pose offset = prior.offsetPose().inverse();
    priors.sensor_offset = mvg::geometry::Pose3(offset.rotation(), offset.center());
    // A readout time of 0 (or a negative one) gives no rolling-shutter motion to
    // constrain, and its standard deviation 0 would make an infinite weight.
    const double t = prior.sensor_readout_time;
    if (prior.hasMotion() && std::isfinite(t) && t > 0.0) {
        priors.use_motion_prior = true;
        priors.motion_center_weight = Eigen::Vector3d::Constant(0.1 * t * 0.5);
        priors.motion_center = t * 0.5 * prior.motion.center;
    }
    return priors;
}

void bundleToSfmData(const QDir &imageFolder, const Bundle &bundle, const std::set<Bundle::Id> *viewFilter,
                     mvg::sfm::SfM_Data &scene, std::set<mvg::IndexT> &lockedIntrinsics, bool usePriorIntrinsics,
                     bool withLandmarks, bool withControlPoints)
{
    checkIds(bundle, viewFilter, usePriorIntrinsics, withLandmarks, withControlPoints);
    scene.s_root_path = imageFolder.path().toStdString();

    for (const auto &[key, record] : bundle.views) {
        if (!passes(viewFilter, record.id_view))
            continue;
        const CameraModel *camera = bundle.findCameraModel(record.id_intrinsic, usePriorIntrinsics);
        if (!camera)
            continue;
        const IndexT viewId = static_cast<IndexT>(record.id_view);
        const IndexT poseId = static_cast<IndexT>(record.id_pose);
        const IndexT intrinsicId = static_cast<IndexT>(record.id_intrinsic);
        std::shared_ptr<mvg::sfm::View> view;
        const auto prior = bundle.poses_prior.find(record.id_pose);
        if (prior != bundle.poses_prior.end())
            view = std::make_shared<mvg::sfm::ViewPriors>(viewPriorsOf(prior->second));
        else
            view = std::make_shared<mvg::sfm::View>();
        view->s_Img_path = imageFolder.relativeFilePath(record.image_path).toStdString();
        view->id_view = viewId;
        view->id_pose = poseId;
        view->id_intrinsic = intrinsicId;
        view->ui_width = static_cast<std::uint32_t>(camera->width());
        view->ui_height = static_cast<std::uint32_t>(camera->height());
        scene.views[viewId] = view;

        const auto pose = bundle.poses.find(record.id_pose);
        if (pose != bundle.poses.end())
            scene.poses[poseId] = scenePose(pose->second);
        if (camera->locked())
            lockedIntrinsics.insert(intrinsicId);
        scene.intrinsics[intrinsicId] = sceneIntrinsic(*camera);
    }

    if (withLandmarks)
        for (const auto &[id, record] : bundle.landmarks) {
            mvg::sfm::Observations observations;
            for (const auto &[viewId, observation] : record.observations)
                if (passes(viewFilter, viewId))
                    observations[static_cast<IndexT>(viewId)] = mvg::sfm::Observation(
                        observation.position, static_cast<IndexT>(observation.id_feature), observation.scale);
            if (observations.empty())
                continue;
            mvg::sfm::Landmark &landmark = scene.structure[static_cast<IndexT>(id)];
            landmark.X = record.position;
            landmark.obs = std::move(observations);
        }

    if (withControlPoints)
        for (const auto &[id, prior] : bundle.ground_control_points_prior) {
            if (prior.control)
                continue;
            mvg::sfm::Landmark &landmark = scene.control_points[static_cast<IndexT>(id)];
            landmark.X = prior.position;
            const auto gcp = bundle.ground_control_points.find(id);
            if (gcp == bundle.ground_control_points.end())
                continue;
            for (const auto &[viewId, observation] : gcp->second.observations)
                if (observation.enabled && passes(viewFilter, viewId) && bundle.isViewOriented(viewId))
                    landmark.obs[static_cast<IndexT>(viewId)] =
                        mvg::sfm::Observation(observation.position, mvg::UndefinedIndexT, 1.0f);
        }
}
