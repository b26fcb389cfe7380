#pragma once

#include <Eigen/Core>
#include <QString>

#include <map>
#include <vector>

namespace korvenda::test {

// The ground control points of the shared berlin photographs, converted from
// the other program's file (ground_control_points.json: WGS 84 positions,
// image positions in normalised coordinates) into the forms scripts take.
struct BerlinGcp
{
    QString name;
    double longitude = 0.0, latitude = 0.0, altitude = 0.0;
    Eigen::Vector3d utm33 = Eigen::Vector3d::Zero(); // EPSG:32633 easting, northing, altitude
    std::map<QString, Eigen::Vector2d> pixels;      // by image base name
};

// Reads the GCPs that have a position (the others are left out). A
// normalised image position xn becomes the pixel xn * max(w, h) + w / 2 - 0.5
// (likewise y), w and h the size of the photograph in imageFolder. Fails the
// current test and returns nothing when a file cannot be read.
std::vector<BerlinGcp> readBerlinGcps(const QString &jsonPath, const QString &imageFolder);

// "name easting northing altitude" per GCP (EPSG:32633).
QByteArray berlinGcpFile(const std::vector<BerlinGcp> &gcps);
// "name;image;x;y;1" per image position.
QByteArray berlinDetectionFile(const std::vector<BerlinGcp> &gcps);
// Script literals: {name: Vector3(E, N, altitude)} (or with geographic, Vector3(longitude,
// latitude, altitude)) and {name: {image: Vector2(x, y)}}.
QString berlinGcpObject(const std::vector<BerlinGcp> &gcps, bool geographic);
QString berlinDetectionObject(const std::vector<BerlinGcp> &gcps);

} // namespace korvenda::test
