#pragma once

#include "camera/PinholeRadialK1.h"

// Pinhole with the radial polynomial k1 r^2 + k2 r^4 + k3 r^6.
class PinholeRadialK3 : public PinholeRadialK1
{
public:
    explicit PinholeRadialK3(QObject *parent = nullptr);
    PinholeRadialK3(int width, int height, QObject *parent, double focalLength, double ppx, double ppy, double k1,
                    double k2, double k3);
    PinholeRadialK3 &operator=(const PinholeRadialK3 &other);

    QString typeName() const override { return QStringLiteral("PinholeRadialK3"); }
    uint hash(uint seed = 0) const override;
    CameraModel *clone() const override;
    int getFlatbufferCameraType() const override { return 3; }
    bool setFromIntrinsic(const std::shared_ptr<mvg::cameras::IntrinsicBase> &intrinsic) override;

    double k2() const { return mK2; }
    double k3() const { return mK3; }
    bool setDistortion(double k1, double k2, double k3);

protected:
    std::shared_ptr<mvg::cameras::IntrinsicBase> makeIntrinsic() const override;
    void copyRadialK3From(const PinholeRadialK3 &other);

    double mK2 = 0.0;
    double mK3 = 0.0;
};
