#include "camera/SphericalCamera.h"

#include "camera/mvg/cameras/SphericalIntrinsic.h"

#include <stdexcept>

SphericalCamera::SphericalCamera(QObject *parent) : CameraModel(parent) {}

SphericalCamera::SphericalCamera(int width, int height, QObject *parent) : CameraModel(width, height, parent) {}

SphericalCamera &SphericalCamera::operator=(const SphericalCamera &other)
{
    if (this != &other)
        copyCameraFrom(other);
    return *this;
}

double SphericalCamera::footprint(const Eigen::Vector2d &, const Eigen::Vector3d &, double) const
{
    throw std::logic_error("Unimplemented function: SphericalCamera::footprint()");
}

CameraModel *SphericalCamera::clone() const
{
    auto *copy = new SphericalCamera;
    *copy = *this;
    return copy;
}

void SphericalCamera::updateIntrinsic()
{
    mIntrinsic = std::make_shared<mvg::cameras::Intrinsic_Spherical>(width(), height());
}

int SphericalCamera::getFlatbufferCameraType() const
{
    throw std::logic_error("Unimplemented function: SphericalCamera::getFlatbufferCameraType()");
}

bool SphericalCamera::setFromIntrinsic(const std::shared_ptr<mvg::cameras::IntrinsicBase> &intrinsic)
{
    const auto *model = dynamic_cast<const mvg::cameras::Intrinsic_Spherical *>(intrinsic.get());
    return model && takeSize(int(model->w()), int(model->h()));
}
