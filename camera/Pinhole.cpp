#include "camera/Pinhole.h"

#include "camera/mvg/cameras/PinholeIntrinsic.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace {
// Bound of the valid-radius walk per corner: a lens without distortion ends
// after about 1000 steps; a model that levels off below the corner stops here.
constexpr int kMaxRadiusSteps = 10000;
} // namespace

Pinhole::Pinhole(QObject *parent) : CameraModel(parent) {}

Pinhole::Pinhole(int width, int height, QObject *parent, double focalLength, double ppx, double ppy)
    : CameraModel(width, height, parent), mFocalLength(focalLength), mPpx(ppx), mPpy(ppy)
{
}

Pinhole &Pinhole::operator=(const Pinhole &other)
{
    if (this != &other)
        copyPinholeFrom(other);
    return *this;
}

void Pinhole::copyPinholeFrom(const Pinhole &other)
{
    copyCameraFrom(other);
    mFocalLength = other.mFocalLength;
    mPpx = other.mPpx;
    mPpy = other.mPpy;
    mValidRadius = other.mValidRadius;
}

uint Pinhole::hash(uint seed) const
{
    uint h = CameraModel::hash(seed);
    h = qHash(mFocalLength, h);
    h = qHash(mPpx, h);
    return qHash(mPpy, h);
}

bool Pinhole::insideValidRadius(const Eigen::Vector3d &point) const
{
    const double x = point.x() / point.z();
    const double y = point.y() / point.z();
    return x * x + y * y < mValidRadius * mValidRadius;
}

bool Pinhole::projectIfVisible(const Eigen::Vector3d &point, bool ignoreDistortion, Eigen::Vector2d *pixel) const
{
    if (!isInFront(point) || !insideValidRadius(point))
        return false;
    const Eigen::Vector2d p = project(point, ignoreDistortion);
    if (pixel)
        *pixel = p;
    return containsPixel(p);
}

bool Pinhole::projectIfFacing(const Eigen::Vector3d &point, const Eigen::Vector3d &normal, bool ignoreDistortion,
                              Eigen::Vector2d *pixel) const
{
    if (!isFacing(point, normal) || !insideValidRadius(point))
        return false;
    const Eigen::Vector2d p = project(point, ignoreDistortion);
    if (pixel)
        *pixel = p;
    return containsPixel(p);
}

double Pinhole::footprint(const Eigen::Vector2d &pixel, const Eigen::Vector3d &normal, double distance) const
{
    const Eigen::Vector3d bearing = bearingVector(pixel);
    const float tilt = static_cast<float>(1.0 / -bearing.dot(normal));
    return tilt * (distance / mFocalLength);
}

CameraModel *Pinhole::clone() const
{
    auto *copy = new Pinhole;
    copy->copyPinholeFrom(*this);
    return copy;
}

std::shared_ptr<mvg::cameras::IntrinsicBase> Pinhole::makeIntrinsic() const
{
    return std::make_shared<mvg::cameras::Pinhole_Intrinsic>(width(), height(), mFocalLength, mPpx, mPpy);
}

void Pinhole::updateIntrinsic()
{
    mIntrinsic = makeIntrinsic();
    updateValidRadius();
}

void Pinhole::updateValidRadius()
{
    mValidRadius = 0.0;
    // A focal length that is 0, negative or not finite counts as missing:
    // nothing is trusted to be visible.
    if (!(mFocalLength > 0.0) || !std::isfinite(mFocalLength))
        return;
    double best = 0.0;
    const double w = width(), h = height();
    const Eigen::Vector2d corners[] = {{-0.5, -0.5}, {w - 0.5, -0.5}, {-0.5, h - 0.5}, {w - 0.5, h - 0.5}};
    for (const Eigen::Vector2d &corner : corners) {
        const Eigen::Vector2d p = imageToCamera(corner);
        const double m = p.norm();
        // A corner at the principal point gives no direction to walk.
        if (!(m > 0.0) || !std::isfinite(m))
            continue;
        const Eigen::Vector2d d = p / m;
        const double step = m / 1000.0;
        double t = 0.0;
        for (int i = 0; i < kMaxRadiusSteps; ++i, t += step) {
            const Eigen::Vector2d q = addDistortion(t * d);
            const double n = q.norm();
            const Eigen::Vector2d u = n > 0.0 ? Eigen::Vector2d(q / n) : q;
            if (!(u.dot(d) >= 0.0) || !(n <= m))
                break;
            best = std::max(best, n);
        }
    }
    mValidRadius = best;
}

Eigen::Matrix3d Pinhole::calibrationMatrix() const
{
    Eigen::Matrix3d k;
    k << mFocalLength, 0.0, mPpx, 0.0, mFocalLength, mPpy, 0.0, 0.0, 1.0;
    return k;
}

bool Pinhole::setFocalLength(double focalLength)
{
    if (focalLength == mFocalLength)
        return false;
    mFocalLength = focalLength;
    emit cameraChanged();
    return true;
}

bool Pinhole::setPrincipalPoint(double x, double y)
{
    if (x == mPpx && y == mPpy)
        return false;
    mPpx = x;
    mPpy = y;
    emit cameraChanged();
    return true;
}

bool Pinhole::takePinholeValues(const mvg::cameras::Pinhole_Intrinsic &intrinsic)
{
    const std::vector<double> params = intrinsic.getParams();
    bool changed = takeSize(int(intrinsic.w()), int(intrinsic.h()));
    if (!(params[0] == mFocalLength && params[1] == mPpx && params[2] == mPpy))
        changed = true;
    mFocalLength = params[0];
    mPpx = params[1];
    mPpy = params[2];
    return changed;
}

bool Pinhole::setFromIntrinsic(const std::shared_ptr<mvg::cameras::IntrinsicBase> &intrinsic)
{
    const auto *pinhole = dynamic_cast<const mvg::cameras::Pinhole_Intrinsic *>(intrinsic.get());
    return pinhole && takePinholeValues(*pinhole);
}
