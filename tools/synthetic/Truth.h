#pragma once

#include "tools/synthetic/Camera.h"
#include "tools/synthetic/Pose.h"

#include <Eigen/Core>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace synthetic {

// What the telemetry of one shot reports: the true camera centre and gimbal
// angles with controlled noise. position is in the world frame; latitude,
// longitude (degrees, WGS 84) and altitude (metres above the ellipsoid) are
// the same noisy position through the scene's CRS.
struct Telemetry
{
    Eigen::Vector3d position = Eigen::Vector3d::Zero();
    double latitude = 0.0;
    double longitude = 0.0;
    double altitude = 0.0;
    double relativeAltitude = 0.0; // above the take-off point (world z = 0)
    double yaw = 0.0;              // gimbal angles, degrees (see rotationFromAngles)
    double pitch = -90.0;
    double roll = 0.0;
    // The standard deviations the noise was drawn with.
    double horizontalSigma = 0.0;
    double verticalSigma = 0.0;
    double angleSigma = 0.0;
    bool rtk = false;
};

// The noise model of a telemetry source.
struct TelemetryNoise
{
    double horizontalSigma = 1.5; // metres
    double verticalSigma = 3.0;
    double angleSigma = 1.0;      // degrees
    bool rtk = false;

    static TelemetryNoise consumerGps() { return {}; }
    static TelemetryNoise rtkGps() { return {0.02, 0.03, 0.5, true}; }
    static TelemetryNoise none() { return {0.0, 0.0, 0.0, false}; }
};

struct ViewTruth
{
    std::string name; // image file name (rendered scenes) or a label
    int camera = 0;   // index into SceneTruth::cameras
    Pose pose;
    double time = 0.0; // capture time, seconds after the first shot
    Telemetry telemetry;
};

// One pixel where a surface point is seen (exact, noise free).
struct Observation
{
    int view = 0;
    Eigen::Vector2d pixel = Eigen::Vector2d::Zero();
};

struct SurfacePoint
{
    Eigen::Vector3d position = Eigen::Vector3d::Zero();
    std::array<std::uint8_t, 3> colour{{128, 128, 128}};
    std::vector<Observation> observations; // ascending view
};

// A printed ground target. Kinds: "apriltag" (tag16h5, target "1" is tag id
// 0), "circle" (a dark disc on a light square, the disc half the square),
// "bowtie" (two dark triangles meeting at the centre, left and right),
// "checkerboard" (2 x 2 squares). size is the printed square's edge in metres.
struct TargetView
{
    int view = 0;
    Eigen::Vector2d pixel = Eigen::Vector2d::Zero(); // image of the centre
    bool visible = false; // inside the image, in front, not hidden
};

struct TargetTruth
{
    std::string name;
    std::string kind;
    int tagId = -1; // apriltag only
    double size = 1.0;
    double rotation = 0.0; // degrees, counter-clockwise from east
    Eigen::Vector3d centre = Eigen::Vector3d::Zero();
    std::vector<TargetView> views; // one entry per view
};

// A closed volume on a flat pad: the box or stockpile above the pad's plane.
struct VolumeTruth
{
    std::string name;
    double volume = 0.0;     // cubic metres
    double baseHeight = 0.0; // world z of the pad
    Eigen::Vector2d centre = Eigen::Vector2d::Zero();
};

// Everything that is known about a synthetic scene. World frame: local
// metres, x east, y north, z up; a world point X is at origin + X in the
// projected CRS epsg.
struct SceneTruth
{
    int epsg = 32632;
    Eigen::Vector3d origin{500000.0, 5247000.0, 400.0};
    std::vector<Intrinsics> cameras;
    std::vector<ViewTruth> views;
    std::vector<SurfacePoint> points;
    std::vector<TargetTruth> targets;
    std::vector<VolumeTruth> volumes;
};

} // namespace synthetic
