#pragma once

#include "camera/PinholeRadialK3.h"

// Equidistant fisheye: a polynomial in the ray angle with k1 to k4.
class PinholeFisheye : public PinholeRadialK3
{
public:
    explicit PinholeFisheye(QObject *parent = nullptr);
    PinholeFisheye(int width, int height, QObject *parent, double focalLength, double ppx, double ppy, double k1,
                   double k2, double k3, double k4);
    PinholeFisheye &operator=(const PinholeFisheye &other);

    QString typeName() const override { return QStringLiteral("PinholeFisheye"); }
    uint hash(uint seed = 0) const override;
    CameraModel *clone() const override;
    int getFlatbufferCameraType() const override { return 5; }
    bool setFromIntrinsic(const std::shared_ptr<mvg::cameras::IntrinsicBase> &intrinsic) override;

    double k4() const { return mK4; }
    bool setDistortion(double k1, double k2, double k3, double k4);

protected:
    std::shared_ptr<mvg::cameras::IntrinsicBase> makeIntrinsic() const override;

private:
    double mK4 = 0.0;
};
