#pragma once

#include <Eigen/Core>

#include <optional>

#include <QRgb>

class HolmvarenPointCloud;

namespace Approximator {
class Proxy;
}

// Adds to a cloud's selection the unselected points of visible classes (and
// inside the box, when one is set) whose colour lies within the tolerance of
// a reference colour: the CIE 1976 difference in CIELAB divided by 100.
// Nothing is ever deselected; the result does not depend on scheduling.
class PointCloudColorBasedSelectionAlgorithm
{
public:
    // The cloud is not owned; it must be set before run.
    void setPointCloud(HolmvarenPointCloud *cloud) { mCloud = cloud; }
    HolmvarenPointCloud *pointCloud() const { return mCloud; }
    // Reference colour 0xAARRGGBB (alpha unused); opaque black by default.
    void setColor(const QRgb &color) { mColor = color; }
    QRgb color() const { return mColor; }
    // Largest accepted difference / 100; 0.15 by default.
    void setTolerance(double tolerance) { mTolerance = tolerance; }
    double tolerance() const { return mTolerance; }
    // Maps a homogeneous world point to box coordinates; the box is [0, 1)^3.
    void setBoundingBox(const std::optional<Eigen::Matrix4d> &box) { mBox = box; }
    const std::optional<Eigen::Matrix4d> &boundingBox() const { return mBox; }

    // Selects the matching points and emits cloudModelChanged with
    // ChangeLabels. progress may be null (no progress, pause or stop);
    // otherwise it is cast into a stepper of one unit per live point. A stop
    // leaves every flag unchanged. Throws std::runtime_error without a cloud.
    void run(Approximator::Proxy *progress);

    // Converts CIE XYZ (white point 0.9504, 1, 1.0888) to CIELAB in place.
    static void xyzToLab(Eigen::Vector3d &xyz);
    // Returns the CIELAB values of an 8-bit sRGB colour.
    static Eigen::Vector3d rgbToLab(int red, int green, int blue);
    // Returns the overflow-safe Euclidean distance of two CIELAB colours.
    static double deltaE(const Eigen::Vector3d &a, const Eigen::Vector3d &b);

private:
    HolmvarenPointCloud *mCloud = nullptr;
    QRgb mColor = 0xFF000000u;
    double mTolerance = 0.15;
    std::optional<Eigen::Matrix4d> mBox;
};
