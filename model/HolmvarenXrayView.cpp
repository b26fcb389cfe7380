#include "model/HolmvarenXrayView.h"

#include "model/AffineScaling.h"

#include <cmath>

namespace {

// The normalised column equals direction within Eigen's isApprox(1e-12); a zero column never does.
bool columnPointsAlong(const Eigen::Vector3d &column, const Eigen::Vector3d &direction)
{
    const double norm = column.norm();
    if (norm == 0.0 || !std::isfinite(norm))
        return false;
    return (column / norm).isApprox(direction, 1e-12);
}

// Scales the pixel size by s, keeping the outer corner of the first pixel
// of a north-up image; the image plane becomes the x-y plane.
void scaleWorldInfo(HolmvarenDOF &orthophoto, double s)
{
    OrthophotoWorldInfo &info = orthophoto.worldInfo();
    const double xPerColumn = info.scale.x();
    const double yPerRow = info.scale.y();
    const double xPerRow = info.skew.x();
    const double yPerColumn = info.skew.y();
    info.position.x() += -0.5 * std::sqrt(xPerColumn * xPerColumn + xPerRow * xPerRow) + 0.5 * s * xPerColumn;
    info.position.y() += 0.5 * std::sqrt(yPerRow * yPerRow + yPerColumn * yPerColumn) + 0.5 * s * yPerRow;
    info.scale *= s;
    info.skew.setZero();
    info.planeU = Eigen::Vector3d::UnitX();
    info.planeV = Eigen::Vector3d::UnitY();
    info.planeNormal = Eigen::Vector3d::UnitZ();
    info.planeOffset = 0.0;
    Q_EMIT orthophoto.dofModelChanged();
}

} // namespace

HolmvarenXrayView::HolmvarenXrayView() = default;

HolmvarenXrayView::~HolmvarenXrayView() = default;

void HolmvarenXrayView::notifyRenderChanged()
{
    Q_EMIT renderChanged();
}

void HolmvarenXrayView::notifyNameChanged()
{
    Q_EMIT modelChanged();
}

void HolmvarenXrayView::setViewType(int type)
{
    if (type == mViewType)
        return;
    mViewType = type;
    Q_EMIT modelChanged();
}

void HolmvarenXrayView::setView(const Eigen::Matrix4d &view, double planeOffset)
{
    // Element-wise == so that a NaN counts as a change.
    bool same = planeOffset == mPlaneOffset;
    for (int i = 0; i < 16 && same; ++i)
        same = view(i) == mView(i);
    mView = view;
    mPlaneOffset = planeOffset;
    if (!same)
        Q_EMIT modelChanged();
}

void HolmvarenXrayView::setOrthophoto(const HolmvarenDOF::Ptr &orthophoto)
{
    if (orthophoto == mOrthophoto)
        return;
    mOrthophoto = orthophoto;
    Q_EMIT modelChanged();
}

bool HolmvarenXrayView::isLayoutView() const
{
    return columnPointsAlong(mView.block<3, 1>(0, 2), Eigen::Vector3d(-1.0, 0.0, 0.0));
}

bool HolmvarenXrayView::isSectionView() const
{
    return columnPointsAlong(mView.block<3, 1>(0, 1), Eigen::Vector3d(0.0, 0.0, 1.0));
}

void HolmvarenXrayView::applyTransform(const Eigen::Matrix<double, 3, 4> &m)
{
    const double s = affineScaleFactor(m);
    Eigen::Matrix4d full = Eigen::Matrix4d::Identity();
    full.topRows<3>() = m;
    mView = full * mView;
    if (mOrthophoto)
        scaleWorldInfo(*mOrthophoto, s);
    mPlaneOffset *= s;
    mCalculationParameters.targetResolution *= s;
    Q_EMIT modelChanged();
}
