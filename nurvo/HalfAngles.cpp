#include "nurvo/HalfAngles.h"

#include <cmath>

namespace {
constexpr double kPi = 3.141592653589793;
}

HalfAngles normalToHalfAnglePair(const Eigen::Vector3f &normal)
{
    const float x = normal.x(), y = normal.y(), z = normal.z();
    const float toDegrees = static_cast<float>(180.0 / kPi);
    const float a = std::atan2(x, z) * toDegrees;
    const float b = std::atan2(-y, std::sqrt(x * x + z * z)) * toDegrees;
    return HalfAngles(Imath::half(a), Imath::half(b));
}

std::uint32_t normalToHalfAngles(const Eigen::Vector3f &normal)
{
    const HalfAngles pair = normalToHalfAnglePair(normal);
    return std::uint32_t(pair.x().bits()) | (std::uint32_t(pair.y().bits()) << 16);
}

Eigen::Vector3f normalFromHalfAngles(Imath::half a, Imath::half b)
{
    const float theta = static_cast<float>(double(float(a)) * (kPi / 180.0));
    const float phi = static_cast<float>(double(float(b)) * (kPi / 180.0));
    const float cosPhi = std::cos(phi);
    return Eigen::Vector3f(std::sin(theta) * cosPhi, -std::sin(phi), std::cos(theta) * cosPhi);
}
