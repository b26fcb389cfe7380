#include "camera/PinholeFisheye.h"

#include "camera/mvg/cameras/PinholeIntrinsic.h"

#include <QHash>

PinholeFisheye::PinholeFisheye(QObject *parent) : PinholeRadialK3(parent) {}

PinholeFisheye::PinholeFisheye(int width, int height, QObject *parent, double focalLength, double ppx, double ppy,
                               double k1, double k2, double k3, double k4)
    : PinholeRadialK3(width, height, parent, focalLength, ppx, ppy, k1, k2, k3), mK4(k4)
{
}

PinholeFisheye &PinholeFisheye::operator=(const PinholeFisheye &other)
{
    if (this != &other) {
        copyRadialK3From(other);
        mK4 = other.mK4;
    }
    return *this;
}

uint PinholeFisheye::hash(uint seed) const
{
    return qHash(mK4, PinholeRadialK3::hash(seed));
}

CameraModel *PinholeFisheye::clone() const
{
    auto *copy = new PinholeFisheye;
    *copy = *this;
    return copy;
}

bool PinholeFisheye::setFromIntrinsic(const std::shared_ptr<mvg::cameras::IntrinsicBase> &intrinsic)
{
    const auto *model = dynamic_cast<const mvg::cameras::Pinhole_Intrinsic_Fisheye *>(intrinsic.get());
    if (!model)
        return false;
    double *const stored[] = {&mK1, &mK2, &mK3, &mK4};
    const bool coefficients = takeCoefficients(stored, model->getParams().data() + 3, 4);
    const bool pinhole = takePinholeValues(*model);
    return coefficients || pinhole;
}

bool PinholeFisheye::setDistortion(double k1, double k2, double k3, double k4)
{
    double *const stored[] = {&mK1, &mK2, &mK3, &mK4};
    const double values[] = {k1, k2, k3, k4};
    if (!takeCoefficients(stored, values, 4))
        return false;
    emit cameraChanged();
    return true;
}

std::shared_ptr<mvg::cameras::IntrinsicBase> PinholeFisheye::makeIntrinsic() const
{
    return std::make_shared<mvg::cameras::Pinhole_Intrinsic_Fisheye>(
        width(), height(), focalLength(), principalPointX(), principalPointY(), mK1, mK2, mK3, mK4);
}
