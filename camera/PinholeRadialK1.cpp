#include "camera/PinholeRadialK1.h"

#include "camera/mvg/cameras/PinholeIntrinsic.h"

#include <QHash>

PinholeRadialK1::PinholeRadialK1(QObject *parent) : Pinhole(parent) {}

PinholeRadialK1::PinholeRadialK1(int width, int height, QObject *parent, double focalLength, double ppx, double ppy,
                                 double k1)
    : Pinhole(width, height, parent, focalLength, ppx, ppy), mK1(k1)
{
}

PinholeRadialK1 &PinholeRadialK1::operator=(const PinholeRadialK1 &other)
{
    if (this != &other) {
        copyPinholeFrom(other);
        mK1 = other.mK1;
    }
    return *this;
}

uint PinholeRadialK1::hash(uint seed) const
{
    return qHash(mK1, Pinhole::hash(seed));
}

CameraModel *PinholeRadialK1::clone() const
{
    auto *copy = new PinholeRadialK1;
    *copy = *this;
    return copy;
}

bool PinholeRadialK1::takeCoefficients(double *const *stored, const double *values, int count)
{
    bool changed = false;
    for (int i = 0; i < count; ++i)
        changed = changed || !(*stored[i] == values[i]);
    for (int i = 0; i < count; ++i)
        *stored[i] = values[i];
    return changed;
}

bool PinholeRadialK1::setFromIntrinsic(const std::shared_ptr<mvg::cameras::IntrinsicBase> &intrinsic)
{
    const auto *model = dynamic_cast<const mvg::cameras::Pinhole_Intrinsic_Radial_K1 *>(intrinsic.get());
    if (!model)
        return false;
    double *const stored[] = {&mK1};
    const bool coefficients = takeCoefficients(stored, model->getParams().data() + 3, 1);
    const bool pinhole = takePinholeValues(*model);
    return coefficients || pinhole;
}

bool PinholeRadialK1::setK1(double k1)
{
    if (k1 == mK1)
        return false;
    mK1 = k1;
    emit cameraChanged();
    return true;
}

std::shared_ptr<mvg::cameras::IntrinsicBase> PinholeRadialK1::makeIntrinsic() const
{
    return std::make_shared<mvg::cameras::Pinhole_Intrinsic_Radial_K1>(width(), height(), focalLength(),
                                                                       principalPointX(), principalPointY(), mK1);
}
