#pragma once

#include <QPointF>
#include <QString>

#include <Eigen/Core>

class CsHandler;

// Georeference of a pixel grid: a 2-D affine map from continuous pixel
// coordinates (pixel (i, j) covers [i, i+1) x [j, j+1)) to an image plane,
// and that plane's placement in 3-D. The affine terms are the world-file
// terms A (scale x), E (scale y), B (skew x), D (skew y), C, F (position: the
// world position of the centre of the top-left pixel).
struct OrthophotoWorldInfo
{
    // World x per pixel column (A) and world y per pixel row (E, negative for north-up).
    Eigen::Vector2d scale{1.0, -1.0};
    // World x per pixel row (B) and world y per pixel column (D).
    Eigen::Vector2d skew{0.0, 0.0};
    // World position of the centre of the top-left pixel (C, F).
    Eigen::Vector2d position{0.0, 0.0};
    // In-plane axes and unit normal of the image plane N.P + planeOffset = 0.
    Eigen::Vector3d planeU{1.0, 0.0, 0.0};
    Eigen::Vector3d planeV{0.0, 1.0, 0.0};
    Eigen::Vector3d planeNormal{0.0, 0.0, 1.0};
    double planeOffset = 0.0;

    void pixelToWorld(double px, double py, double &x, double &y) const;
    QPointF pixelToWorld(const QPointF &pixel) const;
    // The exact inverse; a zero determinant gives infinite or NaN values.
    void worldToPixel(double x, double y, double &px, double &py) const;
    QPointF worldToPixel(const QPointF &world) const;
    // Projects point onto the plane along the normal, then maps its plane coordinates.
    Eigen::Vector2d worldToPixel(const Eigen::Vector3d &point) const;
    // s U + t V of the pixel's plane coordinates; the plane offset is not applied.
    void pixelToWorld3D(double px, double py, double &X, double &Y, double &Z) const;
    Eigen::Vector3d pixelToWorld3D(const QPointF &pixel) const;

    // A E - B D, the determinant of the affine part.
    double determinant() const;

    // Reads the six numbers of a world file (A, D, B, E, C, F) into the affine
    // terms; the plane stays. Throws std::runtime_error "World Info could not
    // be loaded" when the file cannot be opened, holds fewer than six numbers
    // or a non-finite one, or describes a singular map (zero determinant).
    void readWorldFile(const QString &path);
};

// The world info in a handler's display units (toDisplay) or back to metres;
// the result always carries the default plane.
OrthophotoWorldInfo convertWorldInfo(const OrthophotoWorldInfo &info, const CsHandler &cs, bool toDisplay);
// "tif" -> "tfw", "jpg" -> "jgw", "png" -> "pgw": first and last character and "w".
QString worldFileSuffix(const QString &imageSuffix);
// The absolute path of the world file beside imagePath.
QString worldFilePath(const QString &imagePath);
