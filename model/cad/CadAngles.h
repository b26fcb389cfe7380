#pragma once

// Degree/radian factors of the CAD geometry (same factors as the core converters).
namespace CadUtils::detail {

inline double toRadians(double degrees) { return degrees * 0.017453292519943295; }
inline double toDegrees(double radians) { return radians * 57.29577951308232; }

} // namespace CadUtils::detail
