#include "tools/synthetic/Flight.h"

#include <cmath>

namespace synthetic {

namespace {

constexpr double kDegree = 3.14159265358979323846 / 180.0;

// Sets the rolling-shutter motion of a shot moving along direction (unit,
// world) at the flight's speed and turning about the vertical.
void setMotion(Pose &pose, const Intrinsics &camera, const Flight &flight, const Eigen::Vector3d &direction)
{
    if (!camera.rollingShutter)
        return;
    const double half = camera.readoutTime / 2.0;
    pose.motionCentre = direction * (flight.speed * half);
    // The camera turns with M(t)^T, so a growing yaw (clockwise) is a positive
    // angle about +z for M.
    pose.motionRotation = Eigen::Vector3d::UnitZ() * (flight.turnRate * kDegree * half);
}

Eigen::Vector3d jitter(const Flight &flight, Random &random)
{
    return {random.normal(flight.positionJitter), random.normal(flight.positionJitter),
            random.normal(flight.positionJitter)};
}

double footprintScale(const Intrinsics &camera)
{
    // Ground metres per pixel per metre of height.
    return camera.type == CameraType::Spherical ? 2.0 * 3.14159265358979323846 / camera.width : 1.0 / camera.focal();
}

} // namespace

std::vector<Shot> fly(const Intrinsics &camera, const Flight &flight, const Terrain &terrain, Random &random)
{
    std::vector<Shot> shots;
    const Eigen::Vector2d target = flight.target.head<2>();
    const double ground = terrain.height(target.x(), target.y());
    const double aj = flight.attitudeJitter;
    switch (flight.pattern) {
    case FlightPattern::NadirGrid: {
        const int strips = std::max(1, flight.strips);
        const int perStrip = (flight.count + strips - 1) / strips;
        const double scale = flight.height * footprintScale(camera);
        const double along = (1.0 - flight.forwardOverlap) * camera.height * scale;
        const double across = (1.0 - flight.sideOverlap) * camera.width * scale;
        for (int i = 0; i < flight.count; ++i) {
            const int strip = i / perStrip;
            const int step = i % perStrip;
            const bool north = strip % 2 == 0;
            const double y = (north ? step : perStrip - 1 - step) * along - (perStrip - 1) * along / 2.0;
            const double x = strip * across - (strips - 1) * across / 2.0;
            Shot shot;
            shot.pose.centre = Eigen::Vector3d(target.x() + x, target.y() + y, ground + flight.height) +
                               jitter(flight, random);
            const double yaw = north ? 0.0 : 180.0;
            shot.pose.rotation =
                rotationFromAngles(yaw + random.normal(aj), -90.0 + random.normal(aj), random.normal(aj));
            setMotion(shot.pose, camera, flight, Eigen::Vector3d(0.0, north ? 1.0 : -1.0, 0.0));
            shot.time = i * flight.interval;
            shots.push_back(shot);
        }
        break;
    }
    case FlightPattern::ObliqueRing:
    case FlightPattern::Walk: {
        const bool walk = flight.pattern == FlightPattern::Walk;
        const double arc = flight.arcDegrees * kDegree;
        const bool closed = std::abs(flight.arcDegrees) >= 359.999;
        const int divisions = closed ? flight.count : std::max(1, flight.count - 1);
        for (int i = 0; i < flight.count; ++i) {
            // Walkers keep an uneven pace.
            const double pace = walk ? random.uniform(-0.25, 0.25) : 0.0;
            const double angle = arc * (i + pace) / divisions;
            const Eigen::Vector2d offset(flight.radius * std::sin(angle), -flight.radius * std::cos(angle));
            const Eigen::Vector2d xy = target + offset;
            const double base = walk ? terrain.height(xy.x(), xy.y()) : ground;
            Shot shot;
            shot.pose.centre = Eigen::Vector3d(xy.x(), xy.y(), base + flight.height) + jitter(flight, random);
            const Eigen::Vector3d aim(target.x(), target.y(), ground);
            Eigen::Matrix3d look = lookAt(shot.pose.centre, aim, random.normal(walk ? 3.0 * aj : aj));
            double yaw, pitch, roll;
            anglesFromRotation(look, yaw, pitch, roll);
            shot.pose.rotation = rotationFromAngles(yaw + random.normal(aj), pitch + random.normal(aj), roll);
            const Eigen::Vector3d tangent(std::cos(angle), std::sin(angle), 0.0);
            setMotion(shot.pose, camera, flight, tangent);
            shot.time = i * flight.interval;
            shots.push_back(shot);
        }
        break;
    }
    }
    return shots;
}

Telemetry makeTelemetry(const Pose &pose, const TelemetryNoise &noise, Random &random)
{
    Telemetry telemetry;
    telemetry.position = pose.centre + Eigen::Vector3d(random.normal(noise.horizontalSigma),
                                                       random.normal(noise.horizontalSigma),
                                                       random.normal(noise.verticalSigma));
    telemetry.relativeAltitude = telemetry.position.z();
    double yaw, pitch, roll;
    anglesFromRotation(pose.rotation, yaw, pitch, roll);
    telemetry.yaw = yaw + random.normal(noise.angleSigma);
    telemetry.pitch = pitch + random.normal(noise.angleSigma);
    telemetry.roll = roll + random.normal(noise.angleSigma);
    telemetry.horizontalSigma = noise.horizontalSigma;
    telemetry.verticalSigma = noise.verticalSigma;
    telemetry.angleSigma = noise.angleSigma;
    telemetry.rtk = noise.rtk;
    return telemetry;
}

} // namespace synthetic
