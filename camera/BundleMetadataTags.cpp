#include "camera/BundleMetadataTags.h"

#include "camera/ExifMetadata.h"
#include "core/LocaleGuard.h"

#include <QStringList>

#include <clocale>

namespace {

QDateTime parseExifDateTime(const std::string &text)
{
    return QDateTime::fromString(QString::fromLatin1(text.c_str()), QStringLiteral("yyyy:MM:dd HH:mm:ss"));
}

QString utf8Trimmed(const std::string &text)
{
    return QString::fromUtf8(text.c_str()).trimmed();
}

} // namespace

std::optional<std::vector<double>> parseDewarpParameters(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QStringList parts = trimmed.split(QLatin1Char(';'), Qt::KeepEmptyParts);
    if (parts.size() < 2)
        return std::nullopt;
    std::vector<double> values;
    for (const QString &piece : parts[1].split(QLatin1Char(','), Qt::KeepEmptyParts)) {
        bool ok = false;
        const double value = piece.trimmed().toDouble(&ok);
        if (!ok)
            return std::nullopt;
        values.push_back(value);
    }
    return values;
}

std::optional<BundleMetadataTags> readImageMetadataTags(const QString &path)
{
    LocaleGuard locale(LC_NUMERIC, "C");
    bool ok = false;
    const ExifMetadata exif = readExifMetadata(path, &ok);
    BundleMetadataTags tags;
    if (!ok) {
        if (!exif.hasImageSize())
            return std::nullopt;
        tags.image_size = QSize(int(exif.imageWidth), int(exif.imageHeight));
        return tags;
    }
    tags.image_size = QSize(int(exif.imageWidth), int(exif.imageHeight));
    tags.camera = {utf8Trimmed(exif.make), utf8Trimmed(exif.model)};
    tags.lens = {utf8Trimmed(exif.lensMake), utf8Trimmed(exif.lensModel)};
    tags.change_datetime = parseExifDateTime(exif.dateTime);
    tags.original_datetime = parseExifDateTime(exif.dateTimeOriginal);
    tags.digitized_datetime = parseExifDateTime(exif.dateTimeDigitized);
    tags.focal_length = exif.focalLength;
    if (exif.hasDigitalZoomRatio())
        tags.digital_zoom_ratio = exif.digitalZoomRatio;
    if (exif.hasFocalLengthIn35mm())
        tags.focal_length_in_35mm = exif.focalLengthIn35mm;
    tags.undistorted = exif.dewarpFlag == "1";
    tags.dewarp_parameters = parseDewarpParameters(QString::fromUtf8(exif.dewarpData.c_str()));
    if (exif.calibratedFocalLength != 0.0 && exif.calibratedOpticalCenterX != 0.0 &&
        exif.calibratedOpticalCenterY != 0.0)
        tags.calibrated = BundleMetadataTags::Calibrated{exif.calibratedFocalLength, exif.calibratedOpticalCenterX,
                                                         exif.calibratedOpticalCenterY};
    if (exif.hasLatLon()) {
        tags.geolocation.latitude = exif.latitude;
        tags.geolocation.longitude = exif.longitude;
    }
    if (exif.hasAltitude())
        tags.geolocation.altitude = exif.altitude; // the reader signs it by the altitude reference
    if (exif.hasRelativeAltitude())
        tags.geolocation.relative_altitude = exif.relativeAltitude;
    if (exif.hasLrfTargetDistance())
        tags.target_distance = exif.lrfTargetDistance;
    if (exif.hasFlightAttitude())
        tags.flight_orientation = BundleMetadataTags::Orientation{exif.flightYaw, exif.flightPitch, exif.flightRoll};
    if (exif.hasGimbalAttitude())
        tags.gimbal_orientation = BundleMetadataTags::Orientation{exif.gimbalYaw, exif.gimbalPitch, exif.gimbalRoll};
    if (exif.hasRtkPrecision())
        tags.rtk_precision =
            BundleMetadataTags::RtkPrecision{exif.rtkLatPrecision, exif.rtkLonPrecision, exif.rtkHeightPrecision};
    return tags;
}
