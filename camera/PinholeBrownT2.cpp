#include "camera/PinholeBrownT2.h"

#include "camera/mvg/cameras/PinholeIntrinsic.h"

#include <QHash>

PinholeBrownT2::PinholeBrownT2(QObject *parent) : PinholeRadialK3(parent) {}

PinholeBrownT2::PinholeBrownT2(int width, int height, QObject *parent, double focalLength, double ppx, double ppy,
                               double k1, double k2, double k3, double t1, double t2)
    : PinholeRadialK3(width, height, parent, focalLength, ppx, ppy, k1, k2, k3), mT1(t1), mT2(t2)
{
}

PinholeBrownT2::PinholeBrownT2(int width, int height, double focalLength, double ppx, double ppy)
    : PinholeBrownT2(width, height, nullptr, focalLength, ppx, ppy, 0.0, 0.0, 0.0, 0.0, 0.0)
{
}

PinholeBrownT2 &PinholeBrownT2::operator=(const PinholeBrownT2 &other)
{
    if (this != &other) {
        copyRadialK3From(other);
        mT1 = other.mT1;
        mT2 = other.mT2;
    }
    return *this;
}

uint PinholeBrownT2::hash(uint seed) const
{
    return qHash(mT2, qHash(mT1, PinholeRadialK3::hash(seed)));
}

CameraModel *PinholeBrownT2::clone() const
{
    auto *copy = new PinholeBrownT2;
    *copy = *this;
    return copy;
}

bool PinholeBrownT2::setFromIntrinsic(const std::shared_ptr<mvg::cameras::IntrinsicBase> &intrinsic)
{
    const auto *model = dynamic_cast<const mvg::cameras::Pinhole_Intrinsic_Brown_T2 *>(intrinsic.get());
    if (!model)
        return false;
    double *const stored[] = {&mK1, &mK2, &mK3, &mT1, &mT2};
    const bool coefficients = takeCoefficients(stored, model->getParams().data() + 3, 5);
    const bool pinhole = takePinholeValues(*model);
    return coefficients || pinhole;
}

bool PinholeBrownT2::setDistortion(double k1, double k2, double k3, double t1, double t2)
{
    double *const stored[] = {&mK1, &mK2, &mK3, &mT1, &mT2};
    const double values[] = {k1, k2, k3, t1, t2};
    if (!takeCoefficients(stored, values, 5))
        return false;
    emit cameraChanged();
    return true;
}

std::shared_ptr<mvg::cameras::IntrinsicBase> PinholeBrownT2::makeIntrinsic() const
{
    return std::make_shared<mvg::cameras::Pinhole_Intrinsic_Brown_T2>(
        width(), height(), focalLength(), principalPointX(), principalPointY(), mK1, mK2, mK3, mT1, mT2);
}
