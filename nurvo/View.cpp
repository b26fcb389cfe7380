#include "nurvo/View.h"

#include <Eigen/Geometry>
#include <Eigen/LU>

namespace {

Eigen::Vector3f normalisedIfNonZero(const Eigen::Vector3f &v)
{
    const float squared = v.squaredNorm();
    return squared > 0.f ? Eigen::Vector3f(v / std::sqrt(squared)) : v;
}

} // namespace

View::View(int width_, int height_, const Eigen::Matrix3f &K_) : K(K_), Kinv(K_.inverse()), width(width_), height(height_)
{
}

Eigen::Vector3f View::unprojectPixel(const Eigen::Vector2i &pixel) const
{
    return unproject(pixel.cast<float>(), depth(pixel.y(), pixel.x()));
}

float View::pixelFootprint(const Eigen::Vector2f &pixel, const Eigen::Vector3f &n, float d) const
{
    const Eigen::Vector3f r = Kinv * Eigen::Vector3f(pixel.x(), pixel.y(), 1.f);
    const Eigen::Vector3f u = r.normalized();
    return (d * r).norm() / K(0, 0) * (1.f / -u.dot(n));
}

Eigen::Vector2f RefView::project(const Eigen::Vector3f &X, float *depthOut) const
{
    const Eigen::Vector3f h = K * X;
    if (depthOut)
        *depthOut = X.z();
    return Eigen::Vector2f(h.x() / h.z(), h.y() / h.z());
}

Eigen::Vector3f RefView::directionToView(const Eigen::Vector3f &v) const
{
    return v;
}

Eigen::Vector3f RefView::unproject(const Eigen::Vector2f &pixel, float d) const
{
    return Kinv * Eigen::Vector3f(pixel.x(), pixel.y(), 1.f) * d;
}

Eigen::Vector3f RefView::directionFromView(const Eigen::Vector3f &v) const
{
    return v;
}

float RefView::depthOf(const Eigen::Vector3f &X) const
{
    return X.z();
}

void SrcView::updateProjection()
{
    C = -R.transpose() * t;
    P.leftCols<3>() = K * R;
    P.col(3) = K * t;
    Pinv.leftCols<3>() = R.transpose() * Kinv;
    Pinv.col(3) = C;
}

Eigen::Vector2f SrcView::project(const Eigen::Vector3f &X, float *depthOut) const
{
    const Eigen::Vector3f h = P.leftCols<3>() * X + P.col(3);
    if (depthOut)
        *depthOut = h.z();
    return Eigen::Vector2f(h.x() / h.z(), h.y() / h.z());
}

Eigen::Vector3f SrcView::directionToView(const Eigen::Vector3f &v) const
{
    return normalisedIfNonZero(R * v);
}

Eigen::Vector3f SrcView::unproject(const Eigen::Vector2f &pixel, float d) const
{
    return Pinv.leftCols<3>() * Eigen::Vector3f(pixel.x() * d, pixel.y() * d, d) + Pinv.col(3);
}

Eigen::Vector3f SrcView::directionFromView(const Eigen::Vector3f &v) const
{
    return normalisedIfNonZero(R.transpose() * v);
}

float SrcView::depthOf(const Eigen::Vector3f &X) const
{
    return P.row(2).leftCols<3>().dot(X) + P(2, 3);
}

std::shared_ptr<RefView> makeRefView(int width, int height, const Eigen::Matrix3f &K)
{
    return std::make_shared<RefView>(width, height, K);
}

std::shared_ptr<SrcView> makeRelativeSrcView(const Workspace::ViewInfo &r, const Workspace::ViewInfo &s)
{
    auto view = std::make_shared<SrcView>(s.width, s.height, s.K);
    view->R = s.R * r.R.transpose();
    const Eigen::Vector3f tr = -r.R * r.C;
    const Eigen::Vector3f C = r.R * s.C + tr;
    view->t = -view->R * C;
    view->updateProjection();
    return view;
}

std::shared_ptr<SrcView> makeWorldSrcView(const Workspace::ViewInfo &info)
{
    auto view = std::make_shared<SrcView>(info.width, info.height, info.K);
    view->R = info.R;
    view->t = -info.R * info.C;
    view->updateProjection();
    return view;
}
