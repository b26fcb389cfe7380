#include "camera/mvg/sfm/ApplySimilarity.h"

#include <cmath>

namespace mvg::sfm {

namespace {

geometry::Pose3 movedPose(const geometry::Similarity3 &sim, const geometry::Pose3 &pose)
{
    const Eigen::Matrix3d &rs = sim.pose.rotation();
    geometry::Pose3 moved = sim(pose);
    const geometry::Motion &motion = pose.motion();
    moved.motion() = geometry::Motion(Eigen::AngleAxisd(motion.rotation.angle(), rs * motion.rotation.axis()),
                                      sim.scale * (rs * motion.center));
    return moved;
}

void movePriors(const geometry::Similarity3 &sim, ViewPriors &priors)
{
    const Eigen::Matrix3d &rs = sim.pose.rotation();
    const double s = std::abs(sim.scale);
    priors.pose_center = sim(priors.pose_center);
    priors.center_weight *= s;
    priors.pose_rotation = priors.pose_rotation * rs.transpose();
    priors.sensor_offset.center() *= sim.scale;
    priors.motion_center = sim.scale * (rs * priors.motion_center);
    priors.motion_center_weight *= s;
    priors.motion_rotation = rs * priors.motion_rotation;
}

} // namespace

void ApplySimilarity(const geometry::Similarity3 &sim, SfM_Data &scene, bool transformPriors)
{
    for (auto &[id, pose] : scene.poses)
        pose = movedPose(sim, pose);
    for (auto &[id, landmark] : scene.structure)
        landmark.X = sim(landmark.X);
    for (auto &[id, landmark] : scene.control_points)
        landmark.X = sim(landmark.X);
    if (!transformPriors)
        return;
    for (auto &[id, view] : scene.views)
        if (auto *priors = dynamic_cast<ViewPriors *>(view.get()))
            movePriors(sim, *priors);
}

} // namespace mvg::sfm
