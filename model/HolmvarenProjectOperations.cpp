// The project's computing operations that work on its own objects.
#include "model/HolmvarenProject.h"

#include "model/DofManipulation.h"
#include "model/HolmvarenMeshCloud.h"
#include "model/PointFilters.h"
#include "model/SparsePointCloud.h"

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <vector>

namespace {

// Stored indices of the live points that a manipulation changes.
template <class Accept> std::vector<std::size_t> targetPoints(const HolmvarenCloud &cloud, Accept accept)
{
    std::vector<std::size_t> targets;
    for (std::size_t i = 0; i < cloud.size(); ++i)
        if (cloud.isPointSelected(i) && accept(cloud.point(i)))
            targets.push_back(i);
    return targets;
}

void manipulate(HolmvarenCloud &cloud, const std::vector<std::size_t> &targets, int type, double p1, double p2,
                double p3)
{
    switch (type) {
    case HolmvarenProject::IncreaseHeight:
        for (std::size_t i : targets)
            cloud.point(i).z = float(double(cloud.point(i).z) + p1);
        break;
    case HolmvarenProject::SetHeight: {
        const float z = float(p1 - cloud.origin().z);
        for (std::size_t i : targets)
            cloud.point(i).z = z;
        break;
    }
    case HolmvarenProject::AverageHeight: {
        if (targets.empty())
            break;
        double sum = 0.0;
        for (std::size_t i : targets)
            sum += double(cloud.point(i).z);
        const float mean = float(sum / double(targets.size()));
        for (std::size_t i : targets)
            cloud.point(i).z = mean;
        break;
    }
    case HolmvarenProject::Move:
        // When everything moves, only the origin does: no rounding of the points.
        if (targets.size() == cloud.storedCount()) {
            cloud.translateOrigin(p1, p2, p3);
            break;
        }
        for (std::size_t i : targets) {
            PointXYZRGBL &p = cloud.point(i);
            p.x = float(double(p.x) + p1);
            p.y = float(double(p.y) + p2);
            p.z = float(double(p.z) + p3);
        }
        break;
    default:
        throw std::invalid_argument("Unknown manipulation type");
    }
    Q_EMIT cloud.cloudModelChanged(HolmvarenCloud::ChangePositions);
}

} // namespace

void HolmvarenProject::manipulateMeshes(int type, double p1, double p2, double p3)
{
    for (const auto &mesh : renderedMeshes()) {
        manipulate(*mesh, targetPoints(*mesh, [](const PointXYZRGBL &) { return true; }), type, p1, p2, p3);
        if (auto *dsm = qobject_cast<HolmvarenMeshCloud *>(mesh.get()))
            dsm->rebuildGrid();
    }
    Q_EMIT meshesModelChanged();
    Q_EMIT meshesRenderedChanged(false);
}

void HolmvarenProject::manipulatePointClouds(int type, double p1, double p2, double p3)
{
    for (const auto &cloud : renderedPointClouds())
        manipulate(*cloud, targetPoints(*cloud, PointClassPredicate::fromVisibleClasses(*cloud)), type, p1, p2, p3);
    pointCloudModelChanged();
    Q_EMIT pointCloudsRenderedChanged(false);
}

void HolmvarenProject::flattenMeshCloudSelections()
{
    for (const HolmvarenMeshCloud::Ptr &dsm : filterMeshClouds(renderedMeshes()))
        dsm->flattenSelection();
    Q_EMIT meshesModelChanged();
    Q_EMIT meshesRenderedChanged(false);
}

void HolmvarenProject::updateProfileCounters()
{
    mProfileCounter = std::int32_t(mProfiles.size());
    for (const auto &profile : mProfiles) {
        mNextProfileId = std::max(mNextProfileId, std::int32_t(profile->id()));
        mNextProfileGroupId = std::max(mNextProfileGroupId, std::int32_t(profile->groupId));
    }
    if (!mProfiles.empty()) {
        ++mNextProfileId;
        ++mNextProfileGroupId;
    }
}

void HolmvarenProject::addSparsePointCloud()
{
    if (auto cloud = makeSparsePointCloud(mImageSet->bundle()))
        addPointCloud(cloud);
}

void HolmvarenProject::cutDofs(const std::shared_ptr<DofManipulation::MergeOptions> &options)
{
    for (const HolmvarenDOF::Ptr &dof : options->inputs) {
        const HolmvarenDOF::Ptr cut = DofManipulation::dofCut(*dof, options, false, false);
        attachDof(cut, true);
        Q_EMIT dofAdded(cut);
    }
    Q_EMIT dofModelChanged();
    Q_EMIT dofRenderedChanged(true);
}
