#include "dense/Classification.h"

#include "model/PointFilters.h"

#include <cmath>
#include <cstddef>
#include <vector>

#include <omp.h>

Classification::Classification() = default;

Classification::~Classification() = default;

long double Classification::cellSize() const
{
    return static_cast<long double>(mOptions->dsmOptions->cellSize);
}

void Classification::cellCoordinates(int row, int column, double &u, double &v) const
{
    const long double s = cellSize();
    u = double(s * std::floor(row * s / s + 0.5L));
    v = double(s * std::floor(column * s / s + 0.5L));
}

template <typename Visit>
void Classification::forEachLabelledPoint(Visit &&visit)
{
    if (!mPointCloud || !mDsm || !mOptions)
        return;
    const HolmvarenPointCloud &cloud = *mPointCloud;
    const PointClassPredicate visible = PointClassPredicate::fromVisibleClasses(cloud);
    const long double s = cellSize();
    const long double offsetX = static_cast<long double>(mDsm->origin().x) - cloud.origin().x;
    const long double offsetY = static_cast<long double>(mDsm->origin().y) - cloud.origin().y;
    const Eigen::Index rows = mLabels.rows();
    const Eigen::Index cols = mLabels.cols();
    // The points stay alive through the loop even if the cloud lets them go.
    const std::shared_ptr<HolmvarenCloud::PointVector> points = cloud.points();
    PointXYZRGBL *data = points->data();
    const auto n = std::ptrdiff_t(cloud.size());
#pragma omp parallel
    {
        const std::ptrdiff_t threads = omp_get_num_threads();
        const std::ptrdiff_t thread = omp_get_thread_num();
        const std::ptrdiff_t share = n / threads;
        const std::ptrdiff_t extra = n % threads;
        const std::ptrdiff_t begin = thread * share + std::min(thread, extra);
        const std::ptrdiff_t end = begin + share + (thread < extra ? 1 : 0);
        for (std::ptrdiff_t i = begin; i < end; ++i) {
            PointXYZRGBL &p = data[i];
            if (!visible(p))
                continue;
            const long double column = std::floor((p.x - offsetX + s / 2.0L) / s);
            const long double row = std::floor((p.y - offsetY + s / 2.0L) / s);
            if (!(column >= 0.0L && column < cols && row >= 0.0L && row < rows))
                continue;
            visit(p, mLabels(Eigen::Index(row), Eigen::Index(column)));
        }
    }
}

void Classification::toggleComponent(int label)
{
    const bool selected = !mSelectedComponents.contains(label);
    if (selected)
        mSelectedComponents.insert(label);
    else
        mSelectedComponents.remove(label);
    if (!mPointCloud)
        return;
    forEachLabelledPoint([label, selected](PointXYZRGBL &p, int cellLabel) {
        if (cellLabel == label)
            p.setSelected(selected);
    });
    Q_EMIT mPointCloud->cloudModelChanged(HolmvarenCloud::ChangeLabels);
}

void Classification::toggleComponentAt(double x, double y, double offsetX, double offsetY)
{
    if (!mDsm || !mOptions)
        return;
    const long double s = cellSize();
    const long double column = std::floor((x - (static_cast<long double>(mDsm->origin().x) - offsetX) + s / 2.0L) / s);
    const long double row = std::floor((y - (static_cast<long double>(mDsm->origin().y) - offsetY) + s / 2.0L) / s);
    if (!(column >= 0.0L && column < mLabels.cols() && row >= 0.0L && row < mLabels.rows()))
        return;
    toggleComponent(mLabels(Eigen::Index(row), Eigen::Index(column)));
}

void Classification::selectComponents(const QSet<int> &components, bool selected)
{
    // A copy: the caller may pass the picked set itself.
    const QSet<int> picked = components;
    mSelectedComponents.unite(picked);
    if (!mPointCloud)
        return;
    forEachLabelledPoint([&picked, selected](PointXYZRGBL &p, int cellLabel) {
        if (picked.contains(cellLabel))
            p.setSelected(selected);
    });
    Q_EMIT mPointCloud->cloudModelChanged(HolmvarenCloud::ChangeLabels);
}

void Classification::resetSelection()
{
    if (mPointCloud)
        mPointCloud->clearSelection();
    mSelectedComponents.clear();
}

void Classification::apply()
{
    if (!mPointCloud)
        return;
    HolmvarenPointCloud &cloud = *mPointCloud;
    const HolmvarenPointCloud::PointClass entry{true, QString()};
    const HolmvarenPointCloud::Code unassigned = cloud.addPointClass(UnassignedCode, entry);
    const HolmvarenPointCloud::Code ground = cloud.addPointClass(GroundCode, entry);
    const PointClassPredicate visible = PointClassPredicate::fromVisibleClasses(cloud);
    // Both lists come from the classes as they were before either is written.
    std::vector<std::size_t> groundPoints;
    std::vector<std::size_t> otherPoints;
    for (std::size_t i = 0; i < cloud.size(); ++i) {
        const PointXYZRGBL &p = cloud.point(i);
        if (visible(p))
            (p.isSelected() ? groundPoints : otherPoints).push_back(i);
    }
    cloud.setPointsClass(groundPoints, ground, entry);
    cloud.setPointsClass(otherPoints, unassigned, entry);
}
