#pragma once

#include "camera/mvg/cameras/IntrinsicParameterType.h"
#include "camera/mvg/cameras/Shutter.h"
#include "camera/mvg/geometry/Pose3.h"

#include <Eigen/Core>

#include <cstdint>
#include <memory>
#include <vector>

namespace mvg::cameras {

enum EINTRINSIC
{
    PINHOLE_CAMERA_START = 0,
    PINHOLE_CAMERA = 1,
    PINHOLE_CAMERA_RADIAL1 = 2,
    PINHOLE_CAMERA_RADIAL3 = 3,
    PINHOLE_CAMERA_BROWN = 4,
    PINHOLE_CAMERA_FISHEYE = 5,
    PINHOLE_CAMERA_END,
    CAMERA_SPHERICAL = PINHOLE_CAMERA_END + 1
};

inline bool isPinhole(EINTRINSIC type)
{
    return type > PINHOLE_CAMERA_START && type < PINHOLE_CAMERA_END;
}

// A camera intrinsic: image size, projection model and shutter model. The
// "camera plane" is the normalised plane (x/z, y/z) for pinhole models.
class IntrinsicBase
{
public:
    IntrinsicBase(std::uint32_t width = 0, std::uint32_t height = 0);
    virtual ~IntrinsicBase() = default;

    std::uint32_t w() const { return mWidth; }
    std::uint32_t h() const { return mHeight; }

    // Shared shutter model (may be null, which acts as a global shutter).
    const std::shared_ptr<AbstractShutterModel> &shutter() const { return mShutter; }
    void setShutter(std::shared_ptr<AbstractShutterModel> shutter) { mShutter = std::move(shutter); }

    virtual EINTRINSIC getType() const = 0;
    virtual std::vector<double> getParams() const = 0;
    // Takes the values of getParams; false when the vector has the wrong size.
    virtual bool updateFromParams(const std::vector<double> &params) = 0;
    // Returns a copy that shares the shutter model.
    virtual IntrinsicBase *clone() const = 0;
    // Returns the indices into getParams() that stay constant when a bundle
    // adjustment refines the parameters named by adjusted (ascending).
    virtual std::vector<int> subsetParameterization(IntrinsicParameterType adjusted) const
    {
        (void)adjusted;
        return {};
    }

    virtual Eigen::Vector2d cam2ima(const Eigen::Vector2d &p) const = 0;
    virtual Eigen::Vector2d ima2cam(const Eigen::Vector2d &p) const = 0;
    virtual bool have_disto() const { return false; }
    virtual Eigen::Vector2d add_disto(const Eigen::Vector2d &p) const { return p; }
    virtual Eigen::Vector2d remove_disto(const Eigen::Vector2d &p) const { return p; }
    Eigen::Vector2d get_ud_pixel(const Eigen::Vector2d &pixel) const;
    Eigen::Vector2d get_d_pixel(const Eigen::Vector2d &pixel) const;

    // Returns the unit viewing ray of an undistorted pixel.
    virtual Eigen::Vector3d operator()(const Eigen::Vector2d &undistortedPixel) const;
    // Returns the pixel of a camera-frame point.
    virtual Eigen::Vector2d project(const Eigen::Vector3d &point, bool ignoreDistortion = false) const;
    // Returns the pixel of a world point seen from pose, searching the shutter
    // time at which the rolling shutter exposes it (bisection on [-1, 1]).
    Eigen::Vector2d project(const geometry::Pose3 &pose, const Eigen::Vector3d &worldPoint,
                            bool ignoreDistortion = false) const;
    // Returns observed pixel minus projection.
    Eigen::Vector2d residual(const geometry::Pose3 &pose, const Eigen::Vector3d &worldPoint,
                             const Eigen::Vector2d &pixel) const
    {
        return pixel - project(pose, worldPoint);
    }

protected:
    std::uint32_t mWidth;
    std::uint32_t mHeight;
    std::shared_ptr<AbstractShutterModel> mShutter;
};

} // namespace mvg::cameras
