#include "core/Rotations.h"

#include <Eigen/Geometry>
#include <Eigen/LU>

#include <algorithm>
#include <cmath>

namespace {

constexpr double pi = 3.141592653589793;
constexpr double gimbalThreshold = 0.999999999;

double toRadians(double degrees)
{
    return degrees * pi / 180.0;
}

double toDegrees(double radians)
{
    return radians * 180.0 / pi;
}

double clampUnit(double x)
{
    return std::clamp(x, -1.0, 1.0);
}

Eigen::Quaterniond axisTurn(double degrees, const Eigen::Vector3d &axis)
{
    return Eigen::Quaterniond(Eigen::AngleAxisd(toRadians(degrees), axis));
}

} // namespace

Eigen::Matrix3d enuNedSwap()
{
    Eigen::Matrix3d n;
    n << 0, 1, 0, 1, 0, 0, 0, 0, -1;
    return n;
}

Eigen::Matrix3d bodyToCameraAxes()
{
    Eigen::Matrix3d p;
    p << 0, 1, 0, 0, 0, 1, 1, 0, 0;
    return p;
}

Eigen::Matrix3d omegaPhiKappaToRotation(double omega, double phi, double kappa)
{
    const Eigen::Quaterniond q = axisTurn(omega, Eigen::Vector3d::UnitX()) * axisTurn(phi, Eigen::Vector3d::UnitY()) *
                                 axisTurn(kappa, Eigen::Vector3d::UnitZ());
    return q.toRotationMatrix();
}

void rotationToOmegaPhiKappa(const Eigen::Matrix3d &r, double &omega, double &phi, double &kappa)
{
    const double omegaRadians = std::atan2(-clampUnit(r(1, 2)), clampUnit(r(2, 2)));
    const double kappaRadians = std::atan2(-clampUnit(r(0, 1)), clampUnit(r(0, 0)));
    double phiRadians = 0.0;
    if (r(0, 2) < -1.0)
        phiRadians = -pi / 2.0;
    else if (r(0, 2) > 1.0)
        phiRadians = pi / 2.0;
    else
        phiRadians = std::asin(r(0, 2));
    omega = toDegrees(omegaRadians);
    phi = toDegrees(phiRadians);
    kappa = toDegrees(kappaRadians);
}

Eigen::Matrix3d nedToBodyRotation(double yaw, double pitch, double roll)
{
    const Eigen::Quaterniond q = axisTurn(yaw, Eigen::Vector3d::UnitZ()) * axisTurn(pitch, Eigen::Vector3d::UnitY()) *
                                 axisTurn(roll, Eigen::Vector3d::UnitX());
    return q.toRotationMatrix().inverse();
}

void nedToBodyAngles(const Eigen::Matrix3d &r, double &yaw, double &pitch, double &roll)
{
    const double m = r(0, 2);
    double yawRadians = 0.0;
    double pitchRadians = 0.0;
    double rollRadians = 0.0;
    if (!(std::fabs(m) >= gimbalThreshold)) {
        yawRadians = std::atan2(r(0, 1), r(0, 0));
        pitchRadians = std::atan2(-m, std::sqrt(r(1, 2) * r(1, 2) + r(2, 2) * r(2, 2)));
        rollRadians = std::atan2(r(1, 2), r(2, 2));
    } else {
        double s = -m;
        if (m > 1.0)
            s = -1.0;
        else if (m < -1.0)
            s = 1.0;
        pitchRadians = std::asin(s);
        // Only yaw - roll (pitch +90) or yaw + roll (pitch -90) is defined:
        // roll becomes 0 and yaw takes that sum or difference.
        if (m < 0.0)
            yawRadians = std::atan2(-r(1, 0), r(2, 0));
        else
            yawRadians = std::atan2(-r(1, 0), -r(2, 0));
    }
    yaw = toDegrees(yawRadians);
    pitch = toDegrees(pitchRadians);
    roll = toDegrees(rollRadians);
}

Eigen::Matrix3d cameraBaseRotation(double yaw, double pitch, double roll)
{
    const Eigen::Quaterniond q = axisTurn(yaw, Eigen::Vector3d::UnitY()) * axisTurn(pitch, Eigen::Vector3d::UnitX()) *
                                 axisTurn(roll, Eigen::Vector3d::UnitZ());
    return q.toRotationMatrix().inverse();
}

Eigen::Matrix3d enuToBodyRotation(double yaw, double pitch, double roll)
{
    return nedToBodyRotation(yaw, pitch, roll) * enuNedSwap();
}

Eigen::Matrix3d bodyToCameraRotation(double baseYaw, double basePitch, double baseRoll)
{
    return cameraBaseRotation(baseYaw, basePitch, baseRoll) * bodyToCameraAxes();
}

Eigen::Matrix3d worldToCameraRotation(double yaw, double pitch, double roll, double baseYaw, double basePitch,
                                      double baseRoll)
{
    return bodyToCameraRotation(baseYaw, basePitch, baseRoll) * enuToBodyRotation(yaw, pitch, roll);
}

void rotationToYawPitchRoll(const Eigen::Matrix3d &rotation, double &yaw, double &pitch, double &roll)
{
    const Eigen::Matrix3d nedToBody =
        bodyToCameraRotation(0.0, 0.0, 0.0).inverse() * rotation * enuNedSwap().inverse();
    nedToBodyAngles(nedToBody, yaw, pitch, roll);
}

Eigen::Matrix3d omegaPhiKappaToBodyRotation(double omega, double phi, double kappa)
{
    return enuNedSwap() * omegaPhiKappaToRotation(omega, phi, kappa).transpose();
}

Eigen::Matrix3d omegaPhiKappaToCameraRotation(double omega, double phi, double kappa)
{
    return bodyToCameraRotation(0.0, -90.0, 0.0) * omegaPhiKappaToBodyRotation(omega, phi, kappa);
}

void omegaPhiKappaToYawPitchRoll(double omega, double phi, double kappa, double &yaw, double &pitch, double &roll)
{
    rotationToYawPitchRoll(omegaPhiKappaToCameraRotation(omega, phi, kappa), yaw, pitch, roll);
}
