#pragma once

#include "camera/mvg/Types.h"
#include "camera/mvg/geometry/Pose3.h"

#include <Eigen/Core>

#include <cstdint>
#include <string>

namespace mvg::sfm {

// One image of a scene: its file (relative to the scene's root path), its ids
// and its size in pixels. Views are shared through std::shared_ptr and may be
// ViewPriors (test with dynamic_cast).
struct View
{
    std::string s_Img_path;
    IndexT id_view = UndefinedIndexT;
    IndexT id_intrinsic = UndefinedIndexT;
    IndexT id_pose = UndefinedIndexT;
    std::uint32_t ui_width = 0;
    std::uint32_t ui_height = 0;

    View() = default;
    View(const std::string &imagePath, IndexT viewId, IndexT intrinsicId, IndexT poseId, std::uint32_t width = 0,
         std::uint32_t height = 0)
        : s_Img_path(imagePath), id_view(viewId), id_intrinsic(intrinsicId), id_pose(poseId), ui_width(width),
          ui_height(height)
    {
    }
    virtual ~View() = default;
};

// A view with telemetry priors. Standard deviations ("weights") are in the
// units of the positions; the adjustment weights residuals by their reciprocals.
struct ViewPriors : public View
{
    // Prior of the sensor position ("use_pose_center_prior", "center_weight", "center").
    bool use_pose_center_prior = false;
    Eigen::Vector3d center_weight = Eigen::Vector3d::Ones();
    Eigen::Vector3d pose_center = Eigen::Vector3d::Zero();
    // Prior of the rotation (not used by the adjustment).
    bool use_pose_rotation_prior = false;
    double rotation_weight = 1.0;
    Eigen::Matrix3d pose_rotation = Eigen::Matrix3d::Identity();

    // The sensor's pose relative to the camera; its centre is the sensor's
    // position in camera coordinates (the lever arm).
    geometry::Pose3 sensor_offset;
    // Prior of the rolling-shutter displacement of the centre at shutter time +1.
    bool use_motion_prior = false;
    Eigen::Vector3d motion_center_weight = Eigen::Vector3d::Ones();
    Eigen::Vector3d motion_center = Eigen::Vector3d::Zero();
    // Prior of the rolling-shutter rotation (angle-axis at shutter time +1);
    // not filled by the conversion, not used by the adjustment.
    bool use_motion_rotation_prior = false;
    double motion_rotation_weight = 1.0;
    double motion_angle_weight = 1.0;
    Eigen::Vector3d motion_rotation = Eigen::Vector3d::Zero();

    using View::View;
};

} // namespace mvg::sfm
