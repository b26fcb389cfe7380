#pragma once

#include <Eigen/Core>

#include <string>
#include <vector>

namespace synthetic {

// Type codes of the camera models (the bundle adjuster's codes).
enum class CameraType
{
    Pinhole = 1,   // f, cx, cy
    RadialK1 = 2,  // f, cx, cy, k1
    RadialK3 = 3,  // f, cx, cy, k1, k2, k3
    BrownT2 = 4,   // f, cx, cy, k1, k2, k3, t1, t2 (t1, t2 are OpenCV's p1, p2)
    Fisheye = 5,   // f, cx, cy, k1, k2, k3, k4 (equidistant, OpenCV's fisheye model)
    Spherical = 7, // no parameters; equirectangular, 2:1 images
};

// Returns the number of parameters of a type, or -1 for an unknown code.
int parameterCount(CameraType type);
// Returns "pinhole", "radial_k1", "radial_k3", "brown_t2", "fisheye" or "spherical".
std::string typeName(CameraType type);

// The true intrinsics of one camera. Pixels: x right, y down, the centre of
// the top-left pixel at (0, 0). Camera frame: x right, y down, z forward.
struct Intrinsics
{
    CameraType type = CameraType::Pinhole;
    int width = 640;
    int height = 480;
    // In the order of the type's comment above.
    std::vector<double> parameters{500.0, 319.5, 239.5};
    bool rollingShutter = false;
    // Seconds from the top row to the bottom row (rolling shutter only).
    double readoutTime = 0.0;

    // A camera with the principal point at the image centre and zero distortion.
    static Intrinsics make(CameraType type, int width, int height, double focalPixels);

    double focal() const { return parameters.size() > 0 ? parameters[0] : 0.0; }
    // Shutter time of an image row: ((y + 0.5) / height) * 2 - 1 for a
    // rolling shutter (-1 at the top edge, +1 at the bottom edge), else 0.
    double timeAtRow(double y) const;
    // True strictly inside (-0.5, width - 0.5) x (-0.5, height - 0.5).
    bool contains(const Eigen::Vector2d &pixel) const;

    // Projects a point of the camera frame. Returns false (pixel untouched)
    // when the model cannot image it: for the pinhole family a point at or
    // behind the image plane, for the fisheye one on the backward axis, and
    // for distorted models beyond the radius where the lens mapping stops
    // growing (it would fold far points back into the image). The
    // spherical model images every direction but the centre itself.
    bool project(const Eigen::Vector3d &point, Eigen::Vector2d &pixel) const;
    // Returns the unit ray of the camera frame that images at pixel (the
    // inverse of project; the distortion is inverted by Newton's method).
    Eigen::Vector3d unproject(const Eigen::Vector2d &pixel) const;

    // The lens model alone, on normalised coordinates (x / z, y / z) for the
    // pinhole family; used by project and unproject.
    Eigen::Vector2d distort(const Eigen::Vector2d &normalised) const;
    Eigen::Vector2d undistort(const Eigen::Vector2d &distorted) const;
};

} // namespace synthetic
