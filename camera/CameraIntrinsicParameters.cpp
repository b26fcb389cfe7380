#include "camera/CameraIntrinsicParameters.h"

#include "camera/CameraModel.h"
#include "camera/Pinhole.h"
#include "camera/PinholeBrownT2.h"
#include "camera/PinholeFisheye.h"
#include "camera/PinholeRadialK1.h"
#include "camera/PinholeRadialK3.h"
#include "camera/Shutter.h"

#include <typeinfo>

CameraIntrinsicParameters::CameraIntrinsicParameters(const CameraIntrinsicParameters &other)
    : camera(cloneCamera(other.camera.get()))
{
    copyFieldsFrom(other);
}

CameraIntrinsicParameters &CameraIntrinsicParameters::operator=(const CameraIntrinsicParameters &other)
{
    if (this != &other) {
        copyFieldsFrom(other);
        camera = cloneCamera(other.camera.get());
    }
    return *this;
}

CameraIntrinsicParameters::~CameraIntrinsicParameters() = default;

void CameraIntrinsicParameters::copyFieldsFrom(const CameraIntrinsicParameters &other)
{
    camera_make = other.camera_make;
    camera_model = other.camera_model;
    lens_make = other.lens_make;
    lens_model = other.lens_model;
    focal_length = other.focal_length;
    digital_zoom_ratio = other.digital_zoom_ratio;
    image_size = other.image_size;
}

bool CameraIntrinsicParameters::sameAs(const CameraIntrinsicParameters &other) const
{
    return camera_make == other.camera_make && camera_model == other.camera_model && lens_make == other.lens_make &&
           lens_model == other.lens_model && focal_length == other.focal_length &&
           digital_zoom_ratio == other.digital_zoom_ratio && image_size == other.image_size &&
           cameraModelsEqual(camera.get(), other.camera.get());
}

std::shared_ptr<CameraModel> cloneCamera(const CameraModel *camera)
{
    return camera ? std::shared_ptr<CameraModel>(camera->clone()) : nullptr;
}

bool cameraModelsEqual(const CameraModel *a, const CameraModel *b)
{
    if (!a || !b)
        return a == b;
    if (typeid(*a) != typeid(*b) || a->width() != b->width() || a->height() != b->height() ||
        a->locked() != b->locked())
        return false;
    const AbstractShutter *sa = a->shutter();
    const AbstractShutter *sb = b->shutter();
    if ((sa == nullptr) != (sb == nullptr) || (sa && typeid(*sa) != typeid(*sb)))
        return false;
    const auto *pa = dynamic_cast<const Pinhole *>(a);
    if (!pa)
        return true; // spherical: size and shutter are all it has
    const auto *pb = static_cast<const Pinhole *>(b);
    if (pa->focalLength() != pb->focalLength() || pa->principalPointX() != pb->principalPointX() ||
        pa->principalPointY() != pb->principalPointY())
        return false;
    if (const auto *ka = dynamic_cast<const PinholeRadialK1 *>(a))
        if (ka->k1() != static_cast<const PinholeRadialK1 *>(b)->k1())
            return false;
    if (const auto *ka = dynamic_cast<const PinholeRadialK3 *>(a)) {
        const auto *kb = static_cast<const PinholeRadialK3 *>(b);
        if (ka->k2() != kb->k2() || ka->k3() != kb->k3())
            return false;
    }
    if (const auto *fa = dynamic_cast<const PinholeFisheye *>(a))
        if (fa->k4() != static_cast<const PinholeFisheye *>(b)->k4())
            return false;
    if (const auto *ba = dynamic_cast<const PinholeBrownT2 *>(a)) {
        const auto *bb = static_cast<const PinholeBrownT2 *>(b);
        if (ba->t1() != bb->t1() || ba->t2() != bb->t2())
            return false;
    }
    return true;
}
