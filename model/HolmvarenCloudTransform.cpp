// Transforms of HolmvarenCloud: the combined matrix is formed in double
// precision, so the large origin never enters single-precision arithmetic.
#include "model/HolmvarenCloud.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <Eigen/Dense>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>

namespace {

Eigen::Matrix4d translation(const Origin &v)
{
    Eigen::Matrix4d t = Eigen::Matrix4d::Identity();
    t(0, 3) = v.x;
    t(1, 3) = v.y;
    t(2, 3) = v.z;
    return t;
}

bool isApproximatelyIdentity(const Eigen::Matrix4f &a)
{
    const float difference = (a - Eigen::Matrix4f::Identity()).squaredNorm();
    return difference <= 1e-10f * std::min(a.squaredNorm(), 4.0f);
}

} // namespace

void HolmvarenCloud::transform(const Matrix34d &m)
{
    const Eigen::Vector4d o(mOrigin.x, mOrigin.y, mOrigin.z, 1.0);
    const Eigen::Vector3d n = m * o;
    transform(m, Origin{n.x(), n.y(), n.z()});
}

void HolmvarenCloud::transform(const Matrix34d &m, const Origin &origin)
{
    const Origin old = mOrigin;
    mOrigin = origin;

    Eigen::Matrix4d h = Eigen::Matrix4d::Identity();
    h.topRows<3>() = m;
    const Eigen::Matrix4d combined = translation(origin).inverse() * h * translation(old);
    const Eigen::Matrix4f a = combined.cast<float>();

    if (!isApproximatelyIdentity(a)) {
        const Eigen::Matrix3f b = a.topLeftCorner<3, 3>();
        PointXYZRGBL *points = mPoints->data();
        // Removed points move too, so an undo shows them in place.
        tbb::parallel_for(
            tbb::blocked_range<std::size_t>(0, mPoints->size(), 1),
            [points, &a, &b](const tbb::blocked_range<std::size_t> &range) {
                for (std::size_t i = range.begin(); i != range.end(); ++i) {
                    PointXYZRGBL &p = points[i];
                    const Eigen::Vector4f q = a * Eigen::Vector4f(p.x, p.y, p.z, 1.0f);
                    p.x = q.x() / q.w();
                    p.y = q.y() / q.w();
                    p.z = q.z() / q.w();
                    Eigen::Vector3f normal = b * Eigen::Vector3f(p.normalX, p.normalY, p.normalZ);
                    const float squared = normal.squaredNorm();
                    if (squared > 0.0f)
                        normal /= std::sqrt(squared);
                    p.normalX = normal.x();
                    p.normalY = normal.y();
                    p.normalZ = normal.z();
                }
            },
            tbb::auto_partitioner());
    }
    Q_EMIT cloudModelChanged(ChangeAll);
}

void HolmvarenCloud::setOrigin(const Origin &origin)
{
    const double dx = mOrigin.x - origin.x;
    const double dy = mOrigin.y - origin.y;
    const double dz = mOrigin.z - origin.z;
    PointXYZRGBL *points = mPoints->data();
    // A 64-bit counter, so clouds beyond 2^31 points are served too.
    const std::int64_t count = std::int64_t(mPoints->size());
#pragma omp parallel for schedule(static)
    for (std::int64_t i = 0; i < count; ++i) {
        PointXYZRGBL &p = points[i];
        p.x = float(double(p.x) + dx);
        p.y = float(double(p.y) + dy);
        p.z = float(double(p.z) + dz);
    }
    mOrigin = origin;
}

void HolmvarenCloud::translateOrigin(double dx, double dy, double dz)
{
    mOrigin.x += dx;
    mOrigin.y += dy;
    mOrigin.z += dz;
}
