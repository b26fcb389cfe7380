#pragma once

#include "camera/mvg/cameras/IntrinsicBase.h"

namespace mvg::cameras {

// Equirectangular panorama: a ray maps to longitude atan2(x, z) and latitude
// atan2(-y, hypot(x, z)), and those to the column w/2 + max(w, h) * lon / 2pi
// and the row h/2 - max(w, h) * lat / 2pi. Its camera plane is (lon, lat) / 2pi.
class Intrinsic_Spherical : public IntrinsicBase
{
public:
    using IntrinsicBase::IntrinsicBase;

    EINTRINSIC getType() const override { return CAMERA_SPHERICAL; }
    std::vector<double> getParams() const override { return {}; }
    bool updateFromParams(const std::vector<double> &params) override { return params.empty(); }
    IntrinsicBase *clone() const override { return new Intrinsic_Spherical(*this); }

    Eigen::Vector2d cam2ima(const Eigen::Vector2d &p) const override;
    Eigen::Vector2d ima2cam(const Eigen::Vector2d &p) const override;
    Eigen::Vector3d operator()(const Eigen::Vector2d &pixel) const override;
    Eigen::Vector2d project(const Eigen::Vector3d &point, bool ignoreDistortion = false) const override;
    using IntrinsicBase::project;
};

} // namespace mvg::cameras
