#include "tools/sample_images/SampleExif.h"

#include "tools/synthetic/Metadata.h"

namespace sample {

void writeSampleMetadata(const QString &path, const Camera &camera, const View &view, const QDateTime &captured)
{
    const GeoPosition position = toGeographic(view.centre);
    synthetic::PhotoMetadata m;
    m.width = camera.width;
    m.height = camera.height;
    m.focalLengthMm = camera.focalLengthMm();
    m.focalLength35mm = camera.focalLength35mm();
    m.focalPlaneResolutionPerCm = camera.focalPlaneResolutionPerCm();
    m.captured = captured;
    m.latitude = position.latitude;
    m.longitude = position.longitude;
    m.altitude = position.altitude;
    m.relativeAltitude = view.centre.z();
    m.gimbalYaw = view.yaw;
    m.gimbalPitch = view.pitch;
    m.gimbalRoll = view.roll;
    m.flightYaw = view.yaw;
    synthetic::writePhotoMetadata(path, m);
}

} // namespace sample
