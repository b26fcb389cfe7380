#include "camera/CameraModel.h"

#include "camera/Pose.h"
#include "camera/Shutter.h"
#include "camera/mvg/cameras/IntrinsicBase.h"

#include <QHash>

#include <cmath>
#include <typeinfo>

CameraModel::CameraModel(QObject *parent) : CameraModel(0, 0, parent) {}

CameraModel::CameraModel(int width, int height, QObject *parent)
    : QObject(parent), mShutter(new GlobalShutter), mWidth(width), mHeight(height)
{
    connect(this, &CameraModel::cameraChanged, this, &CameraModel::updateIntrinsic);
}

CameraModel::~CameraModel() = default;

uint CameraModel::hash(uint seed) const
{
    const AbstractShutter &shutter = *mShutter;
    QString name = QString::fromLatin1(typeid(shutter).name());
    if (name.startsWith(QLatin1Char('*')))
        name.remove(0, 1);
    const uint s = uint(mWidth) ^ uint(mHeight) ^ seed;
    return qHash(name, s);
}

bool CameraModel::isInFront(const Eigen::Vector3d &point) const
{
    return point.z() > 0.0;
}

bool CameraModel::isFacing(const Eigen::Vector3d &point, const Eigen::Vector3d &normal) const
{
    return point.dot(normal) < 0.0;
}

bool CameraModel::projectIfVisible(const Eigen::Vector3d &point, bool ignoreDistortion, Eigen::Vector2d *pixel) const
{
    if (!isInFront(point))
        return false;
    const Eigen::Vector2d p = project(point, ignoreDistortion);
    if (pixel)
        *pixel = p;
    return containsPixel(p);
}

bool CameraModel::projectIfFacing(const Eigen::Vector3d &point, const Eigen::Vector3d &normal, bool ignoreDistortion,
                                  Eigen::Vector2d *pixel) const
{
    if (!isFacing(point, normal))
        return false;
    const Eigen::Vector2d p = project(point, ignoreDistortion);
    if (pixel)
        *pixel = p;
    return containsPixel(p);
}

double CameraModel::footprintAtPoint(const Eigen::Vector3d &point, const Eigen::Vector3d &normal) const
{
    return footprint(project(point), normal, point.norm());
}

bool CameraModel::applyIntrinsic(const std::shared_ptr<mvg::cameras::IntrinsicBase> &intrinsic)
{
    bool shutterChanged = false;
    if (intrinsic && intrinsic->shutter()) {
        const auto *model = intrinsic->shutter().get();
        const bool wasRolling = dynamic_cast<RollingShutter *>(mShutter.get()) != nullptr;
        const bool wasGlobal = dynamic_cast<GlobalShutter *>(mShutter.get()) != nullptr;
        if (dynamic_cast<const mvg::cameras::GlobalShutter *>(model)) {
            shutterChanged = !wasGlobal;
            mShutter.reset(new GlobalShutter);
        } else if (dynamic_cast<const mvg::cameras::RollingShutter *>(model)) {
            shutterChanged = !wasRolling;
            mShutter.reset(new RollingShutter);
        }
    }
    if (setFromIntrinsic(intrinsic)) {
        updateIntrinsic();
        emit cameraChanged();
        return true;
    }
    if (shutterChanged) {
        emit cameraChanged();
        return true;
    }
    return false;
}

void CameraModel::setSize(int width, int height)
{
    if (takeSize(width, height))
        emit cameraChanged();
}

bool CameraModel::takeSize(int width, int height)
{
    if (width == mWidth && height == mHeight)
        return false;
    mWidth = width;
    mHeight = height;
    return true;
}

void CameraModel::setShutter(AbstractShutter *shutter)
{
    if (shutter)
        mShutter.reset(shutter);
}

void CameraModel::copyCameraFrom(const CameraModel &other)
{
    mIntrinsic.reset(other.mIntrinsic ? other.mIntrinsic->clone() : nullptr);
    mShutter.reset(other.mShutter->clone());
    mWidth = other.mWidth;
    mHeight = other.mHeight;
    mLocked = other.mLocked;
}

Eigen::Vector2d CameraModel::project(const Eigen::Vector3d &point, bool ignoreDistortion) const
{
    return mIntrinsic->project(point, ignoreDistortion);
}

Eigen::Vector2d CameraModel::cameraToImage(const Eigen::Vector2d &point) const
{
    return mIntrinsic->cam2ima(point);
}

Eigen::Vector2d CameraModel::imageToCamera(const Eigen::Vector2d &pixel) const
{
    return mIntrinsic->ima2cam(pixel);
}

bool CameraModel::hasDistortion() const
{
    return mIntrinsic->have_disto();
}

Eigen::Vector2d CameraModel::addDistortion(const Eigen::Vector2d &point) const
{
    return mIntrinsic->add_disto(point);
}

Eigen::Vector2d CameraModel::removeDistortion(const Eigen::Vector2d &point) const
{
    return mIntrinsic->remove_disto(point);
}

Eigen::Vector2d CameraModel::undistortPixel(const Eigen::Vector2d &pixel) const
{
    return mIntrinsic->get_ud_pixel(pixel);
}

Eigen::Vector2d CameraModel::distortPixel(const Eigen::Vector2d &pixel) const
{
    return mIntrinsic->get_d_pixel(pixel);
}

Eigen::Vector3d CameraModel::bearingVector(const Eigen::Vector2d &pixel) const
{
    return (*mIntrinsic)(mIntrinsic->get_ud_pixel(pixel)).normalized();
}

bool CameraModel::containsPixel(const Eigen::Vector2d &pixel) const
{
    return pixel.x() > -0.5 && pixel.y() > -0.5 && pixel.x() < mWidth - 0.5 && pixel.y() < mHeight - 0.5;
}

Eigen::Vector2d CameraModel::projectWorldPoint(const Pose &pose, const Eigen::Vector3d &worldPoint,
                                               bool ignoreDistortion) const
{
    if (!pose.hasMotion())
        return project(pose(worldPoint), ignoreDistortion);
    const auto width = static_cast<std::uint64_t>(std::max(mWidth, 0));
    const auto height = static_cast<std::uint64_t>(std::max(mHeight, 0));
    double lo = -1.0, hi = 1.0, mid = 0.0;
    for (;;) {
        mid = 0.5 * (lo + hi);
        const Eigen::Vector2d pixel = project(pose.transformAt(worldPoint, mid), ignoreDistortion);
        const double tp = mShutter->timeAtPixel(pixel, width, height);
        if (tp >= mid)
            lo = mid;
        else
            hi = mid;
        if (!(hi - lo > 0.0001 && std::abs(tp - mid) > 0.0001))
            break;
    }
    return project(pose.transformAt(worldPoint, mid), ignoreDistortion);
}
