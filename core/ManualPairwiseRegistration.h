#pragma once

#include <Eigen/Core>
#include <Eigen/Geometry>

// Returns the transform s * R * p + t carrying the source points onto the
// target points (column i of each list is one pair). R is a proper rotation;
// s is 1 with fixedScale, otherwise the ratio of the two lists' path lengths in
// column order. With fixedZAxis R turns about the vertical only, never tilting
// or reversing Z. Fewer than two pairs or coincident points give the identity.
// Throws std::logic_error when the lists differ in length.
Eigen::Affine3d Find3DAffineTransform(Eigen::Matrix3Xd in, Eigen::Matrix3Xd out, bool fixedScale, bool fixedZAxis);

// Matched point pairs of a manual registration and its two options.
class ManualPairwiseRegistration
{
public:
    void setSourcePoints(const Eigen::Matrix3Xd &points);
    // Returns the points measured on the object to be moved.
    const Eigen::Matrix3Xd &sourcePoints() const;
    void setTargetPoints(const Eigen::Matrix3Xd &points);
    // Returns the same points in the reference frame.
    const Eigen::Matrix3Xd &targetPoints() const;
    // Holds the scale at 1 (rigid fit).
    void setFixedScale(bool fixed);
    bool fixedScale() const;
    // Restricts the rotation to turns about the Z axis.
    void setFixedZAxis(bool fixed);
    bool fixedZAxis() const;

    // Returns Find3DAffineTransform of the stored lists and options.
    Eigen::Affine3d estimateSimilarityTransform() const;
    // Returns, per pair, the absolute difference per axis between the target
    // point and the transformed source point.
    Eigen::Matrix3Xd residuals() const;

private:
    Eigen::Matrix3Xd mSourcePoints;
    Eigen::Matrix3Xd mTargetPoints;
    bool mFixedScale = true;
    bool mFixedZAxis = true;
};
