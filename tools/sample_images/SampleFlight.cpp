#include "tools/sample_images/SampleFlight.h"

#include "tools/synthetic/Pose.h"


#include <cmath>

namespace sample {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegree = kPi / 180.0;
// Diagonal of the 35 mm film frame.
constexpr double kFilmDiagonalMm = 43.2666;

} // namespace

double Camera::focalLengthMm() const
{
    return focalPixels * sensorWidthMm / width;
}

double Camera::sensorHeightMm() const
{
    return sensorWidthMm * height / width;
}

int Camera::focalLength35mm() const
{
    const double diagonal = std::hypot(sensorWidthMm, sensorHeightMm());
    return static_cast<int>(std::lround(focalLengthMm() * kFilmDiagonalMm / diagonal));
}

double Camera::focalPlaneResolutionPerCm() const
{
    return width / (sensorWidthMm / 10.0);
}

Eigen::Matrix3d View::worldFromCamera() const
{
    return synthetic::rotationFromAngles(yaw, pitch, roll).transpose();
}

GeoPosition site()
{
    return {47.3769120, 8.5416940, 408.0};
}

GeoPosition toGeographic(const Eigen::Vector3d &local)
{
    constexpr double a = 6378137.0;
    constexpr double f = 1.0 / 298.257223563;
    constexpr double e2 = f * (2.0 - f);
    const GeoPosition origin = site();
    const double phi = origin.latitude * kDegree;
    const double w = 1.0 - e2 * std::sin(phi) * std::sin(phi);
    const double meridianRadius = a * (1.0 - e2) / (w * std::sqrt(w));
    const double normalRadius = a / std::sqrt(w);
    GeoPosition position;
    position.latitude = origin.latitude + local.y() / (meridianRadius + origin.altitude) / kDegree;
    position.longitude =
        origin.longitude + local.x() / ((normalRadius + origin.altitude) * std::cos(phi)) / kDegree;
    position.altitude = origin.altitude + local.z();
    return position;
}

std::vector<View> flight()
{
    // Three strips flown west to east, about 40 m above ground, with the
    // small tilts and height changes of a real flight.
    const double pitches[] = {-90.0, -86.0, -83.0};
    const double rolls[] = {0.0, 1.5, -2.0};
    const double yaws[] = {0.0, 4.0, -3.0};
    std::vector<View> views;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            const int index = row * 3 + column;
            View view;
            view.fileName = QStringLiteral("sample_%1.jpg").arg(index + 1, 2, 10, QLatin1Char('0'));
            view.centre = Eigen::Vector3d(-12.0 + 12.0 * column, -10.0 + 10.0 * row, 39.0 + index % 3);
            view.pitch = pitches[(row + column) % 3];
            view.roll = rolls[index % 3];
            view.yaw = yaws[(2 * row + column) % 3];
            view.secondsAfterStart = 3 * index;
            views.push_back(view);
        }
    }
    return views;
}

} // namespace sample
