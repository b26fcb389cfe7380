#pragma once

#include "camera/CameraModel.h"

// Equirectangular panorama camera; it has no legacy table form and no footprint.
class SphericalCamera : public CameraModel
{
public:
    explicit SphericalCamera(QObject *parent = nullptr);
    SphericalCamera(int width, int height, QObject *parent = nullptr);
    SphericalCamera &operator=(const SphericalCamera &other);

    QString typeName() const override { return QStringLiteral("SphericalCamera"); }
    // Throws std::logic_error.
    double footprint(const Eigen::Vector2d &pixel, const Eigen::Vector3d &normal, double distance) const override;
    CameraModel *clone() const override;
    void updateIntrinsic() override;
    // Throws std::logic_error.
    int getFlatbufferCameraType() const override;
    bool setFromIntrinsic(const std::shared_ptr<mvg::cameras::IntrinsicBase> &intrinsic) override;
};
