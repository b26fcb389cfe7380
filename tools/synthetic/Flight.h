#pragma once

#include "tools/synthetic/Noise.h"
#include "tools/synthetic/Pose.h"
#include "tools/synthetic/Terrain.h"
#include "tools/synthetic/Truth.h"

#include <Eigen/Core>

#include <vector>

namespace synthetic {

enum class FlightPattern
{
    NadirGrid,   // serpentine strips flown north and south, camera straight down
    ObliqueRing, // a circle around the target, every camera looking at it
    Walk,        // hand-held: eye height, along an arc, looking at the target
};

struct Flight
{
    FlightPattern pattern = FlightPattern::NadirGrid;
    int count = 12;
    int strips = 3;              // nadir grid: number of strips
    double height = 40.0;        // above the ground under the target (walk: eye height)
    double forwardOverlap = 0.8; // nadir grid, along a strip
    double sideOverlap = 0.7;    // nadir grid, between strips
    double radius = 40.0;        // ring and walk
    double arcDegrees = 360.0;   // ring and walk: the part of the circle covered
    Eigen::Vector3d target = Eigen::Vector3d::Zero(); // x, y used; z follows the ground
    double interval = 2.0;       // seconds between shots
    // Motion during the exposure (rolling shutter): speed along the path in
    // m/s and turn rate about the vertical in degrees per second.
    double speed = 0.0;
    double turnRate = 0.0;
    // Random departures from the plan.
    double positionJitter = 0.3;  // metres
    double attitudeJitter = 1.0;  // degrees
};

struct Shot
{
    Pose pose;
    double time = 0.0;
};

// Plans the shots of a flight over the terrain. The rolling-shutter motion
// (speed, turn rate) is scaled by the camera's readout time.
std::vector<Shot> fly(const Intrinsics &camera, const Flight &flight, const Terrain &terrain, Random &random);

// Draws the telemetry of a shot: the true centre and angles plus noise
// (latitude and longitude are left for setGeographic).
Telemetry makeTelemetry(const Pose &pose, const TelemetryNoise &noise, Random &random);

// Fills latitude, longitude and altitude of every view's telemetry from its
// world position through the truth's CRS (PROJ). Throws std::runtime_error
// when PROJ cannot transform.
void setGeographic(SceneTruth &truth);

} // namespace synthetic
