#pragma once

#include <QDateTime>
#include <QSize>
#include <QString>

#include <optional>
#include <vector>

// What is read from one image file: camera and lens names, image size,
// capture times, focal lengths, position, attitudes, RTK precision and the
// drone maker's lens data. A plain value record; absent values are empty.
struct BundleMetadataTags
{
    struct MakeModel
    {
        QString make;
        QString model;
    };
    struct Calibrated
    {
        double focal_length = 0.0; // pixels
        double optical_center_x = 0.0;
        double optical_center_y = 0.0;
    };
    struct Geolocation
    {
        std::optional<double> latitude;
        std::optional<double> longitude;
        std::optional<double> altitude;
        std::optional<double> relative_altitude;
    };
    struct Orientation
    {
        double yaw = 0.0;
        double pitch = 0.0;
        double roll = 0.0;
    };
    struct RtkPrecision
    {
        double std_latitude = 0.0;
        double std_longitude = 0.0;
        double std_height = 0.0;
    };

    QSize image_size{0, 0};
    MakeModel camera;
    MakeModel lens;
    QDateTime change_datetime;
    QDateTime original_datetime;
    QDateTime digitized_datetime;
    std::optional<double> focal_length; // millimetres
    std::optional<double> focal_length_in_35mm;
    std::optional<double> digital_zoom_ratio;
    std::optional<double> target_distance;
    bool undistorted = false;
    std::optional<std::vector<double>> dewarp_parameters;
    std::optional<Calibrated> calibrated;
    Geolocation geolocation;
    std::optional<Orientation> flight_orientation;
    std::optional<Orientation> gimbal_orientation;
    std::optional<RtkPrecision> rtk_precision;
};

// Reads the tags of an image file under the "C" numeric locale. Empty when
// the file is missing or gives nothing usable; only the size when its
// metadata does not parse but its header gives a size. Throws
// std::runtime_error when an existing file cannot be opened or read.
std::optional<BundleMetadataTags> readImageMetadataTags(const QString &path);
// Returns the numbers after the first ";" of a dewarp text, split at ","; empty
// when the text has no second part or a piece is not a number.
std::optional<std::vector<double>> parseDewarpParameters(const QString &text);
