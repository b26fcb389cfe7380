#include "camera/PinholeRadialK3.h"

#include "camera/mvg/cameras/PinholeIntrinsic.h"

#include <QHash>

PinholeRadialK3::PinholeRadialK3(QObject *parent) : PinholeRadialK1(parent) {}

PinholeRadialK3::PinholeRadialK3(int width, int height, QObject *parent, double focalLength, double ppx, double ppy,
                                 double k1, double k2, double k3)
    : PinholeRadialK1(width, height, parent, focalLength, ppx, ppy, k1), mK2(k2), mK3(k3)
{
}

PinholeRadialK3 &PinholeRadialK3::operator=(const PinholeRadialK3 &other)
{
    if (this != &other)
        copyRadialK3From(other);
    return *this;
}

void PinholeRadialK3::copyRadialK3From(const PinholeRadialK3 &other)
{
    copyPinholeFrom(other);
    mK1 = other.mK1;
    mK2 = other.mK2;
    mK3 = other.mK3;
}

uint PinholeRadialK3::hash(uint seed) const
{
    return qHash(mK3, qHash(mK2, PinholeRadialK1::hash(seed)));
}

CameraModel *PinholeRadialK3::clone() const
{
    auto *copy = new PinholeRadialK3;
    *copy = *this;
    return copy;
}

bool PinholeRadialK3::setFromIntrinsic(const std::shared_ptr<mvg::cameras::IntrinsicBase> &intrinsic)
{
    const auto *model = dynamic_cast<const mvg::cameras::Pinhole_Intrinsic_Radial_K3 *>(intrinsic.get());
    if (!model)
        return false;
    double *const stored[] = {&mK1, &mK2, &mK3};
    const bool coefficients = takeCoefficients(stored, model->getParams().data() + 3, 3);
    const bool pinhole = takePinholeValues(*model);
    return coefficients || pinhole;
}

bool PinholeRadialK3::setDistortion(double k1, double k2, double k3)
{
    double *const stored[] = {&mK1, &mK2, &mK3};
    const double values[] = {k1, k2, k3};
    if (!takeCoefficients(stored, values, 3))
        return false;
    emit cameraChanged();
    return true;
}

std::shared_ptr<mvg::cameras::IntrinsicBase> PinholeRadialK3::makeIntrinsic() const
{
    return std::make_shared<mvg::cameras::Pinhole_Intrinsic_Radial_K3>(
        width(), height(), focalLength(), principalPointX(), principalPointY(), mK1, mK2, mK3);
}
