#include "tools/synthetic/Camera.h"

#include <Eigen/LU>

#include <cmath>
#include <stdexcept>

namespace synthetic {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 6.283185307179586;

double parameter(const Intrinsics &camera, std::size_t index)
{
    return index < camera.parameters.size() ? camera.parameters[index] : 0.0;
}

// Equidistant fisheye: distorted angle of the incidence angle theta.
double fisheyeAngle(const Intrinsics &camera, double theta)
{
    const double t2 = theta * theta;
    return theta * (1.0 + t2 * (parameter(camera, 3) +
                                t2 * (parameter(camera, 4) + t2 * (parameter(camera, 5) + t2 * parameter(camera, 6)))));
}

// True when the radial mapping keeps growing from the centre out to radius:
// r -> r (1 + k1 r^2 + k2 r^4 + k3 r^6) of the pinhole family, and the angle
// mapping of the fisheye. Beyond that radius the lens folds far points back
// into the image, which no real lens does.
bool monotonicUpTo(const Intrinsics &camera, double radius)
{
    if (camera.type == CameraType::Pinhole || camera.type == CameraType::Spherical)
        return true;
    const double k1 = parameter(camera, 3);
    const double k2 = camera.type == CameraType::RadialK1 ? 0.0 : parameter(camera, 4);
    const double k3 = camera.type == CameraType::RadialK1 ? 0.0 : parameter(camera, 5);
    const double k4 = camera.type == CameraType::Fisheye ? parameter(camera, 6) : 0.0;
    constexpr int kSteps = 32;
    for (int i = 1; i <= kSteps; ++i) {
        const double r2 = std::pow(radius * i / kSteps, 2);
        if (1.0 + r2 * (3.0 * k1 + r2 * (5.0 * k2 + r2 * (7.0 * k3 + r2 * 9.0 * k4))) <= 0.0)
            return false;
    }
    return true;
}

} // namespace

int parameterCount(CameraType type)
{
    switch (type) {
    case CameraType::Pinhole: return 3;
    case CameraType::RadialK1: return 4;
    case CameraType::RadialK3: return 6;
    case CameraType::BrownT2: return 8;
    case CameraType::Fisheye: return 7;
    case CameraType::Spherical: return 0;
    }
    return -1;
}

std::string typeName(CameraType type)
{
    switch (type) {
    case CameraType::Pinhole: return "pinhole";
    case CameraType::RadialK1: return "radial_k1";
    case CameraType::RadialK3: return "radial_k3";
    case CameraType::BrownT2: return "brown_t2";
    case CameraType::Fisheye: return "fisheye";
    case CameraType::Spherical: return "spherical";
    }
    return "unknown";
}

Intrinsics Intrinsics::make(CameraType type, int width, int height, double focalPixels)
{
    const int count = parameterCount(type);
    if (count < 0)
        throw std::invalid_argument("unknown camera type");
    Intrinsics camera;
    camera.type = type;
    camera.width = width;
    camera.height = height;
    camera.parameters.assign(static_cast<std::size_t>(count), 0.0);
    if (count > 0) {
        camera.parameters[0] = focalPixels;
        camera.parameters[1] = width / 2.0 - 0.5;
        camera.parameters[2] = height / 2.0 - 0.5;
    }
    return camera;
}

double Intrinsics::timeAtRow(double y) const
{
    return rollingShutter ? ((y + 0.5) / height) * 2.0 - 1.0 : 0.0;
}

bool Intrinsics::contains(const Eigen::Vector2d &pixel) const
{
    return pixel.x() > -0.5 && pixel.y() > -0.5 && pixel.x() < width - 0.5 && pixel.y() < height - 0.5;
}

Eigen::Vector2d Intrinsics::distort(const Eigen::Vector2d &p) const
{
    const double x = p.x();
    const double y = p.y();
    const double r2 = x * x + y * y;
    switch (type) {
    case CameraType::Pinhole:
    case CameraType::Spherical:
        return p;
    case CameraType::RadialK1:
        return p * (1.0 + parameter(*this, 3) * r2);
    case CameraType::RadialK3:
    case CameraType::BrownT2: {
        const double radial =
            1.0 + r2 * (parameter(*this, 3) + r2 * (parameter(*this, 4) + r2 * parameter(*this, 5)));
        if (type == CameraType::RadialK3)
            return p * radial;
        const double p1 = parameter(*this, 6);
        const double p2 = parameter(*this, 7);
        return {x * radial + 2.0 * p1 * x * y + p2 * (r2 + 2.0 * x * x),
                y * radial + p1 * (r2 + 2.0 * y * y) + 2.0 * p2 * x * y};
    }
    case CameraType::Fisheye: {
        const double rho = std::sqrt(r2);
        if (rho <= 1e-8)
            return p;
        return p * (fisheyeAngle(*this, std::atan(rho)) / rho);
    }
    }
    return p;
}

Eigen::Vector2d Intrinsics::undistort(const Eigen::Vector2d &distorted) const
{
    if (type == CameraType::Pinhole || type == CameraType::Spherical)
        return distorted;
    // Newton's method with a numeric Jacobian, from the distorted point.
    Eigen::Vector2d p = distorted;
    for (int iteration = 0; iteration < 50; ++iteration) {
        const Eigen::Vector2d residual = distort(p) - distorted;
        if (residual.norm() < 1e-15)
            break;
        constexpr double h = 1e-7;
        Eigen::Matrix2d jacobian;
        jacobian.col(0) = (distort(p + Eigen::Vector2d(h, 0)) - distort(p - Eigen::Vector2d(h, 0))) / (2 * h);
        jacobian.col(1) = (distort(p + Eigen::Vector2d(0, h)) - distort(p - Eigen::Vector2d(0, h))) / (2 * h);
        p -= jacobian.inverse() * residual;
    }
    return p;
}

bool Intrinsics::project(const Eigen::Vector3d &point, Eigen::Vector2d &pixel) const
{
    if (type == CameraType::Spherical) {
        if (point.squaredNorm() == 0.0)
            return false;
        const double lon = std::atan2(point.x(), point.z());
        const double lat = std::atan2(-point.y(), std::hypot(point.z(), point.x()));
        const double size = std::max(width, height);
        pixel = {size * (lon / kTwoPi) - 0.5 + width * 0.5, size * (-lat / kTwoPi) - 0.5 + height * 0.5};
        return true;
    }
    Eigen::Vector2d distorted;
    if (type == CameraType::Fisheye) {
        // The equidistant model of the incidence angle, valid up to the backward axis.
        const double rho = std::hypot(point.x(), point.y());
        if (rho <= 1e-12 * std::abs(point.z())) {
            if (point.z() <= 0.0)
                return false;
            distorted = Eigen::Vector2d::Zero();
        } else {
            const double theta = std::atan2(rho, point.z());
            if (!monotonicUpTo(*this, theta))
                return false;
            distorted = Eigen::Vector2d(point.x(), point.y()) * (fisheyeAngle(*this, theta) / rho);
        }
    } else {
        if (!(point.z() > 0.0))
            return false;
        const Eigen::Vector2d normalised(point.x() / point.z(), point.y() / point.z());
        if (!monotonicUpTo(*this, normalised.norm()))
            return false;
        distorted = distort(normalised);
    }
    pixel = {parameters[0] * distorted.x() + parameters[1], parameters[0] * distorted.y() + parameters[2]};
    return true;
}

Eigen::Vector3d Intrinsics::unproject(const Eigen::Vector2d &pixel) const
{
    if (type == CameraType::Spherical) {
        const double size = std::max(width, height);
        const double lon = (pixel.x() + 0.5 - width * 0.5) / size * kTwoPi;
        const double lat = -(pixel.y() + 0.5 - height * 0.5) / size * kTwoPi;
        return {std::cos(lat) * std::sin(lon), -std::sin(lat), std::cos(lat) * std::cos(lon)};
    }
    const Eigen::Vector2d distorted((pixel.x() - parameters[1]) / parameters[0],
                                    (pixel.y() - parameters[2]) / parameters[0]);
    if (type == CameraType::Fisheye) {
        const double thetaD = distorted.norm();
        if (thetaD <= 1e-12)
            return Eigen::Vector3d::UnitZ();
        double theta = thetaD;
        for (int iteration = 0; iteration < 50; ++iteration) {
            constexpr double h = 1e-7;
            const double residual = fisheyeAngle(*this, theta) - thetaD;
            if (std::abs(residual) < 1e-15)
                break;
            const double slope = (fisheyeAngle(*this, theta + h) - fisheyeAngle(*this, theta - h)) / (2 * h);
            theta -= residual / slope;
        }
        theta = std::min(std::max(theta, 0.0), kPi);
        const Eigen::Vector2d direction = distorted / thetaD;
        return {std::sin(theta) * direction.x(), std::sin(theta) * direction.y(), std::cos(theta)};
    }
    const Eigen::Vector2d p = undistort(distorted);
    return Eigen::Vector3d(p.x(), p.y(), 1.0).normalized();
}

} // namespace synthetic
