#include "model/HolmvarenXray.h"

#include "model/AffineScaling.h"
#include "model/HolmvarenPointCloud.h"

#include <algorithm>
#include <cmath>

#include <Eigen/LU>

HolmvarenXray::HolmvarenXray() = default;

HolmvarenXray::~HolmvarenXray()
{
    QObject::disconnect(mPointCloudConnection);
    mOtherViews.clear();
    for (int slot = 2; slot >= 0; --slot)
        mStandardViews[slot].reset();
}

void HolmvarenXray::notifyRenderChanged()
{
    Q_EMIT renderChanged();
}

void HolmvarenXray::notifyNameChanged()
{
    Q_EMIT modelChanged();
}

void HolmvarenXray::setPointCloud(HolmvarenPointCloud *cloud)
{
    if (cloud == mPointCloud)
        return;
    QObject::disconnect(mPointCloudConnection);
    mPointCloudConnection = QMetaObject::Connection();
    mPointCloud = cloud;
    if (cloud) {
        mPointCloudConnection = QObject::connect(
            cloud, &QObject::destroyed, cloud,
            [this]() {
                mPointCloud = nullptr;
                Q_EMIT modelChanged();
            },
            Qt::DirectConnection);
    }
    Q_EMIT modelChanged();
}

void HolmvarenXray::setTransform(const Eigen::Matrix4d &transform)
{
    mTransform = transform;
    Q_EMIT modelChanged();
}

HolmvarenXrayView *HolmvarenXray::standardView(int n) const
{
    return mStandardViews.at(static_cast<std::size_t>(n)).get();
}

void HolmvarenXray::setStandardView(int index, std::unique_ptr<HolmvarenXrayView> view)
{
    mStandardViews.at(static_cast<std::size_t>(index)) = std::move(view);
    Q_EMIT modelChanged();
}

void HolmvarenXray::addOtherView(std::unique_ptr<HolmvarenXrayView> view)
{
    mOtherViews.push_back(std::move(view));
    Q_EMIT modelChanged();
}

void HolmvarenXray::clearOtherViews()
{
    mOtherViews.clear();
    Q_EMIT modelChanged();
}

bool HolmvarenXray::removeOtherView(const HolmvarenXrayView *view)
{
    const auto it = std::find_if(mOtherViews.begin(), mOtherViews.end(),
                                 [view](const std::unique_ptr<HolmvarenXrayView> &own) { return own.get() == view; });
    if (it == mOtherViews.end())
        return false;
    mOtherViews.erase(it);
    Q_EMIT modelChanged();
    return true;
}

double HolmvarenXray::halfDepth(const Eigen::Matrix4d &m)
{
    return 0.5 * m.block<3, 1>(0, 2).norm();
}

void HolmvarenXray::forEachView(const std::function<void(HolmvarenXrayView &)> &apply)
{
    for (const auto &view : mStandardViews) {
        if (view)
            apply(*view);
    }
    for (const auto &view : mOtherViews) {
        if (view)
            apply(*view);
    }
}

void HolmvarenXray::applyTransform(const Eigen::Matrix<double, 3, 4> &t)
{
    Eigen::Matrix4d full = Eigen::Matrix4d::Identity();
    full.topRows<3>() = t;
    mCalculationParameters.targetResolution *= affineScaleFactor(t);
    if (mTransform.isApprox(Eigen::Matrix4d::Identity(), 1e-12)) {
        forEachView([&t](HolmvarenXrayView &view) { view.applyTransform(t); });
    } else {
        Eigen::Matrix4d scaling = Eigen::Matrix4d::Identity();
        scaling.topLeftCorner<3, 3>() = affineScaling(t);
        Eigen::Matrix4d inverse = Eigen::Matrix4d::Identity();
        const Eigen::Matrix3d linearInverse = Eigen::Matrix3d(t.leftCols<3>()).inverse();
        inverse.topLeftCorner<3, 3>() = linearInverse;
        inverse.topRightCorner<3, 1>() = -linearInverse * t.col(3);
        const Eigen::Matrix4d previous = mTransform;
        setTransform(scaling * previous * inverse);
        const Eigen::Matrix<double, 3, 4> viewTransform = (mTransform * full * previous.inverse()).topRows<3>();
        forEachView([&viewTransform](HolmvarenXrayView &view) { view.applyTransform(viewTransform); });
    }
    Q_EMIT modelChanged();
}
