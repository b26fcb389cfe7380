#pragma once

#include "model/HolmvarenDOF.h"
#include "model/HolmvarenPointCloud.h"
#include "model/OrthophotoWorldInfo.h"
#include "model/PointFilters.h"

#include <QImage>
#include <QSize>

#include <Eigen/Core>

// The geometry of one X-ray section: the section box of a section transform
// (columns: half-width, half-height and depth vectors, centre of the viewed
// face) and its pixel grid at a resolution.
struct XraySectionGeometry
{
    // Unit axes (a zero-length column stays zero).
    Eigen::Vector3d u0 = Eigen::Vector3d::Zero();
    Eigen::Vector3d u1 = Eigen::Vector3d::Zero();
    Eigen::Vector3d u2 = Eigen::Vector3d::Zero();
    // Width, height and depth of the box.
    Eigen::Vector3d extent = Eigen::Vector3d::Zero();
    // Section coordinates s = toSection * [p; 1], measured from the lower-left near corner.
    Eigen::Matrix<double, 3, 4> toSection = Eigen::Matrix<double, 3, 4>::Zero();
    // Far top-left corner.
    Eigen::Vector3d farTopLeft = Eigen::Vector3d::Zero();
    QSize imageSize;
    OrthophotoWorldInfo worldInfo;

    static XraySectionGeometry fromTransform(const Eigen::Matrix4d &section, double resolution);
    // Inclusive on every face.
    bool contains(const Eigen::Vector3d &p) const;
};

// What every point of one run is drawn with.
struct XrayDrawing
{
    Eigen::Matrix4d boxTransform = Eigen::Matrix4d::Identity();
    PointClassPredicate classes;
    double weight = 0.3;
    bool transparent = true;
    bool useNormals = false;
};

// Background of a run's images: transparent or opaque black.
QImage::Format xrayImageFormat(bool transparent);
QRgb xrayBackground(bool transparent);

// Renders every point of the cloud into one tile of an orthophoto made on
// the geometry's world info, in a 4-thread arena: each thread collects the
// pixel hits of its points, which are then added into one image by a
// saturating per-channel sum (the same image for any thread split). A cloud
// without live points gives the background.
QImage renderXrayTile(const HolmvarenPointCloud &cloud, const XraySectionGeometry &geometry,
                      const XrayDrawing &drawing, const HolmvarenDOF::Subimage &tile);
