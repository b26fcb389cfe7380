#pragma once

#include <QDateTime>
#include <QString>

namespace synthetic {

// What a drone photograph reports about itself.
struct PhotoMetadata
{
    QString make = QStringLiteral("Korvenda");
    QString model = QStringLiteral("Sample camera");
    int width = 0;
    int height = 0;
    double focalLengthMm = 0.0;
    int focalLength35mm = 0;
    double focalPlaneResolutionPerCm = 0.0;
    QDateTime captured;
    bool subSeconds = false; // write the milliseconds (EXIF SubSecTime*)
    double latitude = 0.0;   // degrees, WGS 84
    double longitude = 0.0;
    double altitude = 0.0;   // metres
    double relativeAltitude = 0.0;
    double gimbalYaw = 0.0;
    double gimbalPitch = -90.0;
    double gimbalRoll = 0.0;
    double flightYaw = 0.0;
    double flightPitch = 0.0;
    double flightRoll = 0.0;
    bool rtk = false; // write the RTK standard deviations (metres)
    double rtkStdLat = 0.0;
    double rtkStdLon = 0.0;
    double rtkStdHgt = 0.0;
    bool spherical = false; // GPano:ProjectionType "equirectangular"
};

// Writes EXIF (make, model, size, focal length, focal-plane resolution,
// capture time, GPS) and the drone maker's XMP (position, heights, gimbal and
// flight angles, RTK deviations; GPano for panoramas) into an existing JPEG
// file. Throws std::exception on failure.
void writePhotoMetadata(const QString &path, const PhotoMetadata &metadata);

// Returns the EXIF text of an angle in degrees: "d/1 m/1 s/10000" of its
// absolute value, seconds truncated to 1/10000.
QString exifDegrees(double degrees);

} // namespace synthetic
