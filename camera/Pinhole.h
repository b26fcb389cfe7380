#pragma once

#include "camera/CameraModel.h"

#include <Eigen/Core>

namespace mvg::cameras {
class Pinhole_Intrinsic;
}

// Pinhole camera without distortion; base of the distorted pinhole models.
// Focal length and principal point are in pixels. The valid radius bounds the
// region of the normalised camera plane in which the lens model is trusted.
class Pinhole : public CameraModel
{
public:
    explicit Pinhole(QObject *parent = nullptr);
    Pinhole(int width, int height, QObject *parent, double focalLength, double ppx, double ppy);
    Pinhole &operator=(const Pinhole &other);

    QString typeName() const override { return QStringLiteral("Pinhole"); }
    uint hash(uint seed = 0) const override;
    bool projectIfVisible(const Eigen::Vector3d &point, bool ignoreDistortion, Eigen::Vector2d *pixel) const override;
    bool projectIfFacing(const Eigen::Vector3d &point, const Eigen::Vector3d &normal, bool ignoreDistortion,
                         Eigen::Vector2d *pixel) const override;
    double footprint(const Eigen::Vector2d &pixel, const Eigen::Vector3d &normal, double distance) const override;
    CameraModel *clone() const override;
    void updateIntrinsic() override;
    int getFlatbufferCameraType() const override { return 1; }
    bool setFromIntrinsic(const std::shared_ptr<mvg::cameras::IntrinsicBase> &intrinsic) override;
    // Walks from the principal point towards each image corner and keeps the
    // largest distorted radius reached before the lens model folds back (at
    // most 10000 steps per corner). Without a usable focal length (0,
    // negative, not finite) the radius is 0.
    void updateValidRadius();

    double focalLength() const { return mFocalLength; }
    double principalPointX() const { return mPpx; }
    double principalPointY() const { return mPpy; }
    double validRadius() const { return mValidRadius; }
    Eigen::Matrix3d calibrationMatrix() const;
    bool setFocalLength(double focalLength);
    bool setPrincipalPoint(double x, double y);
    bool setPrincipalPoint(const Eigen::Vector2d &point) { return setPrincipalPoint(point.x(), point.y()); }

protected:
    // Returns a new intrinsic of the class's kind built from the fields.
    virtual std::shared_ptr<mvg::cameras::IntrinsicBase> makeIntrinsic() const;
    void copyPinholeFrom(const Pinhole &other);
    // Takes size, focal length and principal point; true when any differed.
    bool takePinholeValues(const mvg::cameras::Pinhole_Intrinsic &intrinsic);
    bool insideValidRadius(const Eigen::Vector3d &point) const;

private:
    double mFocalLength = -1.0;
    double mPpx = 0.0;
    double mPpy = 0.0;
    double mValidRadius = 0.0;
};
