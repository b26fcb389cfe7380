#include "camera/Shutter.h"

double AbstractShutter::timeAtPixel(const Eigen::Vector2d &pixel, std::uint64_t width, std::uint64_t height) const
{
    // An image without rows (or columns) has no readout along that axis; the
    // middle keeps the time finite instead of dividing by zero.
    const double u = width > 0 ? (pixel.x() + 0.5) / double(width) : 0.5;
    const double v = height > 0 ? (pixel.y() + 0.5) / double(height) : 0.5;
    return timeAtNormalized(Eigen::Vector2d(u, v));
}
