#pragma once

#include <QString>

#include <cstdint>
#include <limits>
#include <string>

// Result of the EXIF and XMP segment parsers.
enum class ExifParseResult : int
{
    Success = 0,
    NotJpeg = 1,
    AbsentData = 2,
    NotXmp = 3,
    UnknownByteOrder = 4,
    CorruptData = 5
};

// Metadata of one photograph from its EXIF (IFD0, Exif and GPS IFDs) and XMP
// data. Texts are the file's bytes. Absent values are 0 or empty; positions and
// attitudes, where 0 is valid, use kAbsent (the largest finite double).
struct ExifMetadata
{
    static constexpr double kAbsent = std::numeric_limits<double>::max();

    // Degrees, minutes, seconds and the reference letter of a GPS coordinate.
    struct Coordinate
    {
        double degrees = kAbsent;
        double minutes = 0.0;
        double seconds = 0.0;
        char direction = 0;
    };

    bool littleEndian = false;
    std::uint32_t imageWidth = 0;
    std::uint32_t imageHeight = 0;
    std::uint32_t relatedImageWidth = 0;
    std::uint32_t relatedImageHeight = 0;
    std::string imageDescription;
    std::string make;
    std::string model;
    std::uint16_t orientation = 0;
    double xResolution = 0.0;
    double yResolution = 0.0;
    std::uint16_t resolutionUnit = 0;
    std::uint16_t bitsPerSample = 0;
    std::string software;
    std::string dateTime;
    std::string dateTimeOriginal;
    std::string dateTimeDigitized;
    std::string subSecTimeOriginal;
    std::string copyright;
    double exposureTime = 0.0; // seconds
    double fNumber = 0.0;
    std::uint16_t isoSpeed = 0;
    double shutterSpeedValue = 0.0;
    double apertureValue = 0.0;
    double brightnessValue = 0.0;
    double exposureBiasValue = 0.0;
    double subjectDistance = 0.0;
    double lrfTargetDistance = 0.0;
    double focalLength = 0.0; // millimetres
    double digitalZoomRatio = 0.0;
    std::uint16_t flash = 0;
    std::uint16_t meteringMode = 0;
    std::uint16_t projectionType = 0; // 0 unknown, 1 perspective, 2 equirectangular
    double lensMinFNumberAtShortestFocal = 0.0;
    double lensMinFNumberAtLongestFocal = 0.0;
    double lensShortestFocalLength = 0.0;
    double lensLongestFocalLength = 0.0;
    double focalLengthIn35mm = 0.0;
    double focalPlaneXResolution = 0.0;
    double focalPlaneYResolution = 0.0;
    std::uint16_t focalPlaneResolutionUnit = 0;
    std::string lensMake;
    std::string lensModel;
    double latitude = kAbsent;  // decimal degrees, south negative
    double longitude = kAbsent; // decimal degrees, west negative
    double altitude = kAbsent;  // below sea level negative
    std::int8_t altitudeRef = 0;
    double relativeAltitude = kAbsent;
    double flightRoll = kAbsent;
    double flightPitch = kAbsent;
    double flightYaw = kAbsent;
    double gimbalRoll = kAbsent;
    double gimbalPitch = kAbsent;
    double gimbalYaw = kAbsent;
    double rtkLonPrecision = kAbsent;
    double rtkLatPrecision = kAbsent;
    double rtkHeightPrecision = kAbsent;
    double gpsDop = 0.0;
    std::uint16_t gpsDifferential = 0;
    std::string gpsMapDatum;
    std::string gpsTimeStamp;
    std::string gpsDateStamp;
    Coordinate latitudeComponents;
    Coordinate longitudeComponents;
    double calibratedFocalLength = 0.0;
    double calibratedOpticalCenterX = 0.0;
    double calibratedOpticalCenterY = 0.0;
    std::string dewarpData;
    std::string dewarpFlag;

    bool hasImageSize() const { return imageWidth != 0 && imageHeight != 0; }
    bool hasFocalLengthIn35mm() const { return focalLengthIn35mm != 0.0; }
    bool hasDigitalZoomRatio() const { return digitalZoomRatio != 0.0; }
    bool hasLrfTargetDistance() const { return lrfTargetDistance != 0.0; }
    bool hasLatLon() const { return latitude != kAbsent && longitude != kAbsent; }
    bool hasAltitude() const { return altitude != kAbsent; }
    bool hasRelativeAltitude() const { return relativeAltitude != kAbsent; }
    bool hasFlightAttitude() const { return flightRoll != kAbsent && flightPitch != kAbsent && flightYaw != kAbsent; }
    bool hasGimbalAttitude() const { return gimbalRoll != kAbsent && gimbalPitch != kAbsent && gimbalYaw != kAbsent; }
    bool hasRtkPrecision() const
    {
        return rtkLonPrecision != kAbsent && rtkLatPrecision != kAbsent && rtkHeightPrecision != kAbsent;
    }

    // Sets every field back to its default.
    void clear() { *this = ExifMetadata(); }

    // Scans a JPEG in memory for its EXIF and XMP APP1 segments.
    ExifParseResult parseJpeg(const unsigned char *data, std::uint32_t length);
    // Decodes one APP1 payload (the bytes after the length field) as EXIF.
    ExifParseResult parseExifSegment(const unsigned char *payload, std::uint32_t length);
    // Decodes one APP1 payload as an XMP packet.
    ExifParseResult parseXmpSegment(const unsigned char *payload, std::uint32_t length);
};

// Reads the metadata of an image file. A missing file sets *ok to false and
// returns an empty record; a file that cannot be opened or read throws
// std::runtime_error. *ok is true when the file is a JPEG whose metadata
// decoded (also when it has none). The image size falls back to the image
// header when the EXIF data gives none. Files of 4 GiB or more are not
// scanned (*ok false, size from the image header).
ExifMetadata readExifMetadata(const QString &path, bool *ok = nullptr);
