#pragma once

#include "camera/PinholeRadialK3.h"

// Brown-Conrady: radial k1 to k3 and tangential t1, t2.
class PinholeBrownT2 : public PinholeRadialK3
{
public:
    explicit PinholeBrownT2(QObject *parent = nullptr);
    PinholeBrownT2(int width, int height, QObject *parent, double focalLength, double ppx, double ppy, double k1,
                   double k2, double k3, double t1, double t2);
    // All coefficients 0, no parent.
    PinholeBrownT2(int width, int height, double focalLength, double ppx, double ppy);
    PinholeBrownT2 &operator=(const PinholeBrownT2 &other);

    QString typeName() const override { return QStringLiteral("PinholeBrownT2"); }
    uint hash(uint seed = 0) const override;
    CameraModel *clone() const override;
    int getFlatbufferCameraType() const override { return 4; }
    bool setFromIntrinsic(const std::shared_ptr<mvg::cameras::IntrinsicBase> &intrinsic) override;

    double t1() const { return mT1; }
    double t2() const { return mT2; }
    bool setDistortion(double k1, double k2, double k3, double t1, double t2);

protected:
    std::shared_ptr<mvg::cameras::IntrinsicBase> makeIntrinsic() const override;

private:
    double mT1 = 0.0;
    double mT2 = 0.0;
};
