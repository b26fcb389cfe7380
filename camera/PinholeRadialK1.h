#pragma once

#include "camera/Pinhole.h"

// Pinhole with one radial coefficient on r^2.
class PinholeRadialK1 : public Pinhole
{
public:
    explicit PinholeRadialK1(QObject *parent = nullptr);
    PinholeRadialK1(int width, int height, QObject *parent, double focalLength, double ppx, double ppy, double k1);
    PinholeRadialK1 &operator=(const PinholeRadialK1 &other);

    QString typeName() const override { return QStringLiteral("PinholeRadialK1"); }
    uint hash(uint seed = 0) const override;
    CameraModel *clone() const override;
    int getFlatbufferCameraType() const override { return 2; }
    bool setFromIntrinsic(const std::shared_ptr<mvg::cameras::IntrinsicBase> &intrinsic) override;

    double k1() const { return mK1; }
    bool setK1(double k1);

protected:
    std::shared_ptr<mvg::cameras::IntrinsicBase> makeIntrinsic() const override;
    // Stores values into stored when any differs (NaN never equals); returns whether one did.
    static bool takeCoefficients(double *const *stored, const double *values, int count);

    double mK1 = 0.0;
};
