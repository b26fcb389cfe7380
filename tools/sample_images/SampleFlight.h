#pragma once

#include <QString>

#include <Eigen/Core>

#include <vector>

// A small drone flight over a synthetic scene, with known camera and poses.
// The local frame has its origin on the ground at the site: x east, y north,
// z up, in metres.
namespace sample {

// A pinhole camera without distortion; the principal point is the image centre.
struct Camera
{
    int width = 1024;
    int height = 768;
    // Focal length in pixels.
    double focalPixels = 900.0;
    // Sensor width in millimetres; the height follows from the image aspect.
    double sensorWidthMm = 6.4;

    double focalLengthMm() const;
    double sensorHeightMm() const;
    // Returns the 35 mm equivalent focal length (by the diagonal), rounded.
    int focalLength35mm() const;
    // Returns the focal-plane resolution in pixels per centimetre.
    double focalPlaneResolutionPerCm() const;
};

struct GeoPosition
{
    double latitude = 0;  // degrees, north positive
    double longitude = 0; // degrees, east positive
    double altitude = 0;  // metres above sea level
};

// One photograph of the flight.
struct View
{
    QString fileName;
    // Camera centre in the local frame.
    Eigen::Vector3d centre = Eigen::Vector3d::Zero();
    // Gimbal angles in degrees: yaw is the heading, clockwise from north;
    // pitch -90 looks straight down; roll turns about the viewing direction.
    double yaw = 0;
    double pitch = -90;
    double roll = 0;
    // Capture time, seconds after the first photograph.
    int secondsAfterStart = 0;

    // Returns the rotation from camera axes (x right, y down, z forward) to
    // the local frame.
    Eigen::Matrix3d worldFromCamera() const;
};

// Returns the geographic position of the local origin.
GeoPosition site();
// Returns the geographic position of a point of the local frame (a local
// tangent plane on the WGS 84 ellipsoid, exact to millimetres over the scene).
GeoPosition toGeographic(const Eigen::Vector3d &local);
// Returns the views of the flight, in capture order.
std::vector<View> flight();

} // namespace sample
