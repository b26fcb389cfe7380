// The project's list operations: attach and detach, announced adds and
// removes, reordering, rendered lists and the helpers over rendered objects.
#include "model/HolmvarenProject.h"

#include "model/HolmvarenMeshCloud.h"
#include "model/HolmvarenProjectListHelpers.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <utility>

#include <QCoreApplication>
#include <QString>

using namespace project_lists;

namespace {

template <class Sender, class SenderSignal, class ProjectSignal>
void link(bool on, Sender *sender, SenderSignal signal, HolmvarenProject *project, ProjectSignal target)
{
    if (on)
        QObject::connect(sender, signal, project, target);
    else
        QObject::disconnect(sender, signal, project, target);
}

void linkPointCloud(bool on, HolmvarenPointCloud *cloud, HolmvarenProject *project)
{
    link(on, cloud, &HolmvarenPointCloud::pointClassRenderChanged, project,
         &HolmvarenProject::pointClassesRenderChanged);
    link(on, cloud, &HolmvarenPointCloud::pointClassModelChanged, project,
         &HolmvarenProject::pointClassesModelChanged);
    link(on, cloud, &HolmvarenPointCloud::pointClassesModelChanged, project,
         &HolmvarenProject::pointClassesModelChanged);
    link(on, cloud, &HolmvarenCloud::cloudModelChanged, project, &HolmvarenProject::pointCloudsModelChanged);
    link(on, cloud, &HolmvarenCloud::cloudRenderChanged, project, &HolmvarenProject::pointCloudsRenderedChanged);
}

void linkMesh(bool on, HolmvarenMesh *mesh, HolmvarenProject *project)
{
    link(on, mesh, &HolmvarenCloud::cloudModelChanged, project, &HolmvarenProject::meshesModelChanged);
    link(on, mesh, &HolmvarenCloud::cloudRenderChanged, project, &HolmvarenProject::meshesRenderedChanged);
}

void linkDof(bool on, HolmvarenDOF *dof, HolmvarenProject *project)
{
    link(on, dof, &HolmvarenDOF::dofRenderChanged, project, &HolmvarenProject::dofRenderedChanged);
    link(on, dof, &HolmvarenDOF::dofModelChanged, project, &HolmvarenProject::dofModelChanged);
}

void linkProfile(bool on, HolmvarenProfile *profile, HolmvarenProject *project)
{
    link(on, profile, &HolmvarenProfile::profileModelChanged, project, &HolmvarenProject::profileModelChanged);
    link(on, profile, &HolmvarenProfile::profileRenderChanged, project, &HolmvarenProject::profileRenderedChanged);
}

void linkVolume(bool on, HolmvarenVolume *volume, HolmvarenProject *project)
{
    link(on, volume, &HolmvarenVolume::volumesModelChanged, project, &HolmvarenProject::volumesModelChanged);
    link(on, volume, &HolmvarenVolume::volumesRenderChanged, project, &HolmvarenProject::volumesRenderedChanged);
}

void linkContourLines(bool on, HolmvarenContourLines *lines, HolmvarenProject *project)
{
    link(on, lines, &HolmvarenContourLines::contourLinesModelChanged, project,
         &HolmvarenProject::contourLinesModelChanged);
    link(on, lines, &HolmvarenContourLines::contourLinesRenderChanged, project,
         &HolmvarenProject::contourLinesRenderedChanged);
}

void linkTrajectory(HolmvarenTrajectory *trajectory, HolmvarenProject *project)
{
    QObject::connect(trajectory, &HolmvarenTrajectory::modelChanged, project,
                     &HolmvarenProject::trajectoriesModelChanged);
    QObject::connect(trajectory, &HolmvarenTrajectory::renderChanged, project,
                     &HolmvarenProject::trajectoriesRenderedChanged);
}

// Gives every stored point of an all-black cloud its class's default colour.
void colourByClass(HolmvarenPointCloud &cloud)
{
    auto &points = *cloud.points();
    const bool coloured = std::any_of(points.begin(), points.end(),
                                      [](const PointXYZRGBL &p) { return p.red || p.green || p.blue; });
    if (coloured)
        return;
    for (PointXYZRGBL &p : points) {
        if (const auto colour = HolmvarenPointCloud::defaultClassColor(p.code())) {
            p.red = std::uint8_t(colour->red());
            p.green = std::uint8_t(colour->green());
            p.blue = std::uint8_t(colour->blue());
        }
    }
}

} // namespace

void HolmvarenProject::attachPointCloud(const HolmvarenPointCloud::Ptr &cloud, bool setRendered)
{
    if (setRendered)
        cloud->rendered = true;
    cloud->setId(smallestFreeId(mPointClouds));
    mPointClouds.push_back(cloud);
    linkPointCloud(true, cloud.get(), this);
}

void HolmvarenProject::detachPointCloud(const HolmvarenPointCloud::Ptr &cloud)
{
    linkPointCloud(false, cloud.get(), this);
    eraseAll(mPointClouds, cloud.get());
}

void HolmvarenProject::attachMesh(const HolmvarenMesh::Ptr &mesh, bool setRendered)
{
    if (setRendered)
        mesh->rendered = true;
    mesh->setId(smallestFreeId(mMeshes));
    mMeshes.push_back(mesh);
    linkMesh(true, mesh.get(), this);
}

void HolmvarenProject::detachMesh(const HolmvarenMesh::Ptr &mesh)
{
    linkMesh(false, mesh.get(), this);
    eraseAll(mMeshes, mesh.get());
}

void HolmvarenProject::attachDof(const HolmvarenDOF::Ptr &dof, bool setRendered)
{
    if (setRendered)
        dof->rendered = true;
    mDofs.push_back(dof);
    linkDof(true, dof.get(), this);
}

void HolmvarenProject::detachDof(const HolmvarenDOF::Ptr &dof)
{
    linkDof(false, dof.get(), this);
    eraseAll(mDofs, dof.get());
}

void HolmvarenProject::attachProfile(const HolmvarenProfile::Ptr &profile, bool setRendered)
{
    if (setRendered)
        profile->rendered = true;
    mProfiles.push_back(profile);
    linkProfile(true, profile.get(), this);
}

void HolmvarenProject::detachProfile(const HolmvarenProfile::Ptr &profile)
{
    linkProfile(false, profile.get(), this);
    eraseAll(mProfiles, profile.get());
}

void HolmvarenProject::attachVolume(const HolmvarenVolume::Ptr &volume)
{
    mVolumes.push_back(volume);
    linkVolume(true, volume.get(), this);
}

void HolmvarenProject::detachVolume(const HolmvarenVolume::Ptr &volume)
{
    linkVolume(false, volume.get(), this);
    eraseAll(mVolumes, volume.get());
}

void HolmvarenProject::attachXray(const HolmvarenXray::Ptr &xray)
{
    mXrays.push_back(xray);
    connect(xray.get(), &HolmvarenXray::renderChanged, this, [this, xray] { keepSingleRenderedXray(xray); });
    keepSingleRenderedXray(xray);
}

void HolmvarenProject::detachXray(const HolmvarenXray::Ptr &xray)
{
    QObject::disconnect(xray.get(), nullptr, this, nullptr);
    eraseAll(mXrays, xray.get());
}

void HolmvarenProject::keepSingleRenderedXray(const HolmvarenXray::Ptr &xray)
{
    if (!xray->rendered)
        return;
    // A copy: clearing a flag re-enters this rule for that section.
    const auto sections = mXrays;
    for (const auto &other : sections) {
        if (other != xray && other->rendered) {
            other->rendered = false;
            other->notifyRenderChanged();
        }
    }
}

void HolmvarenProject::attachContourLines(const HolmvarenContourLines::Ptr &lines, bool setRendered)
{
    if (setRendered)
        lines->rendered = true;
    mContourLines.push_back(lines);
    linkContourLines(true, lines.get(), this);
}

void HolmvarenProject::detachContourLines(const HolmvarenContourLines::Ptr &lines)
{
    linkContourLines(false, lines.get(), this);
    eraseAll(mContourLines, lines.get());
}

void HolmvarenProject::attachExternalViewGroup(const std::shared_ptr<HolmvarenExternalViewGroup> &group)
{
    moveToApplicationThread(group.get());
    for (const auto &view : group->externalViews())
        moveToApplicationThread(view.get());
    mExternalViewGroups.push_back(group);
    HolmvarenExternalViewGroup *g = group.get();
    connect(g, &HolmvarenExternalViewGroup::modelChanged, this, &HolmvarenProject::externalViewsModelChanged);
    connect(g, &HolmvarenExternalViewGroup::renderChanged, this, &HolmvarenProject::externalViewsRenderedChanged);
    connect(g, &HolmvarenExternalViewGroup::externalViewsAdded, this, &HolmvarenProject::externalViewsAdded);
    connect(g, &HolmvarenExternalViewGroup::externalViewsRemoved, this, &HolmvarenProject::externalViewsRemoved);
}

void HolmvarenProject::attachTrajectory(const HolmvarenTrajectory::Ptr &trajectory)
{
    moveToApplicationThread(trajectory.get());
    mTrajectories.push_back(trajectory);
    linkTrajectory(trajectory.get(), this);
}

void HolmvarenProject::detachTrajectory(const HolmvarenTrajectory::Ptr &trajectory)
{
    QObject::disconnect(trajectory.get(), nullptr, this, nullptr);
    eraseAll(mTrajectories, trajectory.get());
}

void HolmvarenProject::appendPointClouds(const std::vector<HolmvarenPointCloud::Ptr> &clouds)
{
    for (const auto &cloud : clouds) {
        mPointClouds.push_back(cloud);
        linkPointCloud(true, cloud.get(), this);
    }
}

void HolmvarenProject::appendMeshes(const std::vector<HolmvarenMesh::Ptr> &meshes)
{
    for (const auto &mesh : meshes) {
        mMeshes.push_back(mesh);
        linkMesh(true, mesh.get(), this);
    }
}

void HolmvarenProject::addPointCloud(const HolmvarenPointCloud::Ptr &cloud)
{
    moveToApplicationThread(cloud.get());
    cloud->updatePointClasses();
    colourByClass(*cloud);
    attachPointCloud(cloud, true);
    Q_EMIT pointCloudAdded(cloud);
    Q_EMIT pointCloudsModelChanged();
    Q_EMIT pointCloudsRenderedChanged(true);
}

void HolmvarenProject::removePointClouds(std::vector<HolmvarenPointCloud::Ptr> clouds)
{
    if (clouds.empty())
        return;
    bool anyRendered = false;
    for (const auto &cloud : clouds) {
        detachPointCloud(cloud);
        Q_EMIT pointCloudRemoved(cloud);
        anyRendered = anyRendered || cloud->rendered;
    }
    if (anyRendered)
        Q_EMIT pointCloudsRenderedChanged(false);
    Q_EMIT pointCloudsModelChanged();
}

void HolmvarenProject::addMesh(const HolmvarenMesh::Ptr &mesh)
{
    moveToApplicationThread(mesh.get());
    attachMesh(mesh, true);
    Q_EMIT meshAdded(mesh);
    Q_EMIT meshesModelChanged();
    Q_EMIT meshesRenderedChanged(true);
}

void HolmvarenProject::removeMeshes(std::vector<HolmvarenMesh::Ptr> meshes)
{
    if (meshes.empty())
        return;
    bool anyRendered = false;
    for (const auto &mesh : meshes) {
        detachMesh(mesh);
        Q_EMIT meshRemoved(mesh);
        anyRendered = anyRendered || mesh->rendered;
    }
    if (anyRendered)
        Q_EMIT meshesRenderedChanged(false);
    Q_EMIT meshesModelChanged();
}

void HolmvarenProject::addDof(const HolmvarenDOF::Ptr &dof)
{
    moveToApplicationThread(dof.get());
    attachDof(dof, true);
    Q_EMIT dofAdded(dof);
    Q_EMIT dofModelChanged();
    Q_EMIT dofRenderedChanged(true);
}

void HolmvarenProject::addDofs(const std::vector<HolmvarenDOF::Ptr> &dofs)
{
    if (dofs.empty())
        return;
    for (const auto &dof : dofs) {
        attachDof(dof, true);
        Q_EMIT dofAdded(dof);
    }
    Q_EMIT dofRenderedChanged(false);
    Q_EMIT dofModelChanged();
}

void HolmvarenProject::removeDofs(std::vector<HolmvarenDOF::Ptr> dofs)
{
    if (dofs.empty())
        return;
    bool anyRendered = false;
    for (const auto &dof : dofs) {
        detachDof(dof);
        Q_EMIT dofRemoved(dof);
        anyRendered = anyRendered || dof->rendered;
    }
    // Unlike the other removals, the views refit after an orthophoto leaves.
    if (anyRendered)
        Q_EMIT dofRenderedChanged(true);
    Q_EMIT dofModelChanged();
}

void HolmvarenProject::addXray(const HolmvarenXray::Ptr &xray)
{
    moveToApplicationThread(xray.get());
    attachXray(xray);
    Q_EMIT xrayAdded(xray);
}

void HolmvarenProject::removeXray(HolmvarenXray::Ptr xray)
{
    detachXray(xray);
    Q_EMIT xrayRemoved(xray);
}

void HolmvarenProject::addProfiles(const std::vector<HolmvarenProfile::Ptr> &profiles)
{
    for (const auto &profile : profiles) {
        attachProfile(profile, true);
        Q_EMIT profileAdded(profile);
    }
    if (!profiles.empty())
        Q_EMIT profileRenderedChanged(true);
    Q_EMIT profileModelChanged(false);
}

void HolmvarenProject::removeProfiles(std::vector<HolmvarenProfile::Ptr> profiles)
{
    if (!profiles.empty()) {
        bool anyRendered = false;
        for (const auto &profile : profiles) {
            detachProfile(profile);
            Q_EMIT profileRemoved(profile);
            anyRendered = anyRendered || profile->rendered;
        }
        if (anyRendered)
            Q_EMIT profileRenderedChanged(false);
        Q_EMIT profileModelChanged(false);
    }
    mProfileCounter = std::int32_t(mProfiles.size());
}

void HolmvarenProject::addMergedDof(const HolmvarenDOF::Ptr &dof)
{
    attachDof(dof, true);
    Q_EMIT dofModelChanged();
    Q_EMIT dofRenderedChanged(true);
}

void HolmvarenProject::addContourLines(const HolmvarenContourLines::Ptr &lines)
{
    moveToApplicationThread(lines.get());
    attachContourLines(lines, true);
    Q_EMIT contourLinesAdded(lines);
    Q_EMIT contourLinesModelChanged(false);
    Q_EMIT contourLinesRenderedChanged(false);
}

void HolmvarenProject::removeContourLines(std::vector<HolmvarenContourLines::Ptr> lines)
{
    if (lines.empty())
        return;
    bool anyRendered = false;
    for (const auto &item : lines) {
        detachContourLines(item);
        Q_EMIT contourLinesRemoved(item);
        anyRendered = anyRendered || item->rendered;
    }
    if (anyRendered)
        Q_EMIT contourLinesRenderedChanged(false);
    Q_EMIT contourLinesModelChanged(false);
}

void HolmvarenProject::addVolumes(const std::vector<HolmvarenVolume::Ptr> &volumes)
{
    for (const auto &volume : volumes) {
        if (volume->name.isEmpty()) {
            volume->name = QStringLiteral("%1 %2")
                               .arg(QCoreApplication::translate("HolmvarenProject", "volume_name"))
                               .arg(mVolumes.size() + 1);
            volume->notifyNameChanged();
        }
        if (!volume->rendered) {
            volume->rendered = true;
            volume->notifyRenderChanged();
        }
        attachVolume(volume);
        Q_EMIT volumeAdded(volume);
    }
    Q_EMIT volumesModelChanged(false);
    Q_EMIT volumesRenderedChanged(false);
}

void HolmvarenProject::addVolume(const HolmvarenVolume::Ptr &volume)
{
    addVolumes({volume});
}

void HolmvarenProject::removeVolumes(std::vector<HolmvarenVolume::Ptr> volumes)
{
    if (volumes.empty())
        return;
    bool anyRendered = false;
    for (const auto &volume : volumes) {
        detachVolume(volume);
        Q_EMIT volumeRemoved(volume);
        anyRendered = anyRendered || volume->rendered;
    }
    if (anyRendered)
        Q_EMIT volumesRenderedChanged(false);
    Q_EMIT volumesModelChanged(false);
}

void HolmvarenProject::addExternalViewGroup(const std::shared_ptr<HolmvarenExternalViewGroup> &group)
{
    attachExternalViewGroup(group);
    Q_EMIT externalViewGroupAdded(group);
    Q_EMIT externalViewsAdded(group->externalViews());
    Q_EMIT externalViewsModelChanged(false);
    Q_EMIT externalViewsRenderedChanged(false);
}

void HolmvarenProject::removeExternalViewGroup(std::shared_ptr<HolmvarenExternalViewGroup> group)
{
    QObject::disconnect(group.get(), nullptr, this, nullptr);
    eraseAll(mExternalViewGroups, group.get());
    Q_EMIT externalViewGroupRemoved(group);
    Q_EMIT externalViewsRemoved(group->externalViews());
    Q_EMIT externalViewsRenderedChanged(false);
    Q_EMIT externalViewsModelChanged(false);
}

void HolmvarenProject::addTrajectory(const HolmvarenTrajectory::Ptr &trajectory)
{
    attachTrajectory(trajectory);
    Q_EMIT trajectoryAdded(trajectory);
    Q_EMIT trajectoriesRenderedChanged(false);
    Q_EMIT trajectoriesModelChanged(false);
}

void HolmvarenProject::removeTrajectory(HolmvarenTrajectory::Ptr trajectory)
{
    detachTrajectory(trajectory);
    Q_EMIT trajectoryRemoved(trajectory);
    Q_EMIT trajectoriesRenderedChanged(false);
    Q_EMIT trajectoriesModelChanged(false);
}

void HolmvarenProject::addCameraPath(const CameraPath::Ptr &path)
{
    mCameraPaths.push_back(path);
}

void HolmvarenProject::removeCameraPath(CameraPath::Ptr path)
{
    eraseAll(mCameraPaths, path.get());
}

void HolmvarenProject::movePointClouds(std::size_t from, std::size_t count, std::size_t to)
{
    moveBlock(mPointClouds, from, count, to);
    Q_EMIT pointCloudsModelChanged();
}

void HolmvarenProject::moveMeshes(std::size_t from, std::size_t count, std::size_t to)
{
    moveBlock(mMeshes, from, count, to);
    Q_EMIT meshesModelChanged();
}

void HolmvarenProject::moveDofs(std::size_t from, std::size_t count, std::size_t to)
{
    moveBlock(mDofs, from, count, to);
    Q_EMIT dofRenderedChanged(false);
    Q_EMIT dofModelChanged();
}

void HolmvarenProject::moveContourLines(std::size_t from, std::size_t count, std::size_t to)
{
    moveBlock(mContourLines, from, count, to);
    Q_EMIT contourLinesModelChanged(false);
}

void HolmvarenProject::moveVolumes(std::size_t from, std::size_t count, std::size_t to)
{
    moveBlock(mVolumes, from, count, to);
    Q_EMIT volumesModelChanged(false);
}

void HolmvarenProject::clearPointCloudSelections()
{
    for (const auto &cloud : renderedPointClouds())
        cloud->clearSelection();
    Q_EMIT pointCloudsModelChanged();
    Q_EMIT pointCloudsRenderedChanged(false);
}

void HolmvarenProject::clearMeshSelections()
{
    for (const auto &mesh : renderedMeshes())
        mesh->clearSelection();
    Q_EMIT meshesModelChanged();
    Q_EMIT meshesRenderedChanged(false);
}

void HolmvarenProject::removePointCloudPointsBySelection(bool selected)
{
    for (const auto &cloud : renderedPointClouds())
        cloud->removePointsBySelection(selected);
    Q_EMIT pointCloudsModelChanged();
    Q_EMIT pointCloudsRenderedChanged(false);
}

void HolmvarenProject::removeMeshPointsBySelection(bool selected)
{
    for (const auto &mesh : renderedMeshes())
        mesh->removePointsBySelection(selected);
    Q_EMIT meshesModelChanged();
    Q_EMIT meshesRenderedChanged(false);
}

void HolmvarenProject::selectPointCloudPointsInPolygon(const QVector<QPointF> &polygon, unsigned mode)
{
    const std::vector<QPolygonF> polygons{QPolygonF(polygon)};
    for (const auto &cloud : renderedPointClouds())
        cloud->selectInPolygons(polygons, mode != 0);
    Q_EMIT pointCloudsModelChanged();
    Q_EMIT pointCloudsRenderedChanged(false);
}

void HolmvarenProject::selectMeshPointsInPolygon(const QVector<QPointF> &polygon, unsigned mode)
{
    const std::vector<QPolygonF> polygons{QPolygonF(polygon)};
    for (const auto &mesh : renderedMeshes())
        mesh->selectInPolygons(polygons, mode != 0);
    Q_EMIT meshesModelChanged();
    Q_EMIT meshesRenderedChanged(false);
}

void HolmvarenProject::selectPointCloudPoints(QVector<std::shared_ptr<std::vector<std::size_t>>> &indices,
                                              bool select)
{
    const auto clouds = renderedPointClouds();
    if (std::size_t(indices.size()) != clouds.size())
        throw std::logic_error("Error when selecting points in PointClouds");
    for (std::size_t i = 0; i < clouds.size(); ++i)
        clouds[i]->setPointsSelected(indices[int(i)], select);
    Q_EMIT pointCloudsModelChanged();
    Q_EMIT pointCloudsRenderedChanged(false);
}

void HolmvarenProject::selectMeshPoints(QVector<std::shared_ptr<std::vector<std::size_t>>> &indices, bool select)
{
    const auto meshes = renderedMeshes();
    if (std::size_t(indices.size()) != meshes.size())
        throw std::logic_error("Error when selecting points in MeshClouds");
    for (std::size_t i = 0; i < meshes.size(); ++i)
        meshes[i]->setPointsSelected(indices[int(i)], select);
    Q_EMIT meshesModelChanged();
    Q_EMIT meshesRenderedChanged(false);
}

namespace {

// Runs step on each object; returns (any changed, any changed object rendered).
template <class List, class Step> std::pair<bool, bool> runHistoryStep(const List &objects, Step step)
{
    bool changed = false;
    bool changedRendered = false;
    for (const auto &object : objects) {
        if (step(*object)) {
            changed = true;
            changedRendered = changedRendered || object->rendered;
        }
    }
    return {changed, changedRendered};
}

} // namespace

void HolmvarenProject::undoPointClouds(const std::vector<HolmvarenPointCloud::Ptr> &clouds)
{
    const auto [changed, rendered] = runHistoryStep(clouds, [](HolmvarenCloud &c) { return c.undoAndNotify(); });
    if (changed)
        Q_EMIT pointCloudsModelChanged();
    if (rendered)
        Q_EMIT pointCloudsRenderedChanged(false);
}

void HolmvarenProject::redoPointClouds(const std::vector<HolmvarenPointCloud::Ptr> &clouds)
{
    const auto [changed, rendered] = runHistoryStep(clouds, [](HolmvarenCloud &c) { return c.redoAndNotify(); });
    if (changed)
        Q_EMIT pointCloudsModelChanged();
    if (rendered)
        Q_EMIT pointCloudsRenderedChanged(false);
}

void HolmvarenProject::undoMeshClouds(const std::vector<HolmvarenMesh::Ptr> &meshes)
{
    const auto [changed, rendered] =
        runHistoryStep(filterMeshClouds(meshes), [](HolmvarenMeshCloud &m) { return m.undo(); });
    if (changed)
        Q_EMIT meshesModelChanged();
    if (rendered)
        Q_EMIT meshesRenderedChanged(false);
}

void HolmvarenProject::redoMeshClouds(const std::vector<HolmvarenMesh::Ptr> &meshes)
{
    const auto [changed, rendered] =
        runHistoryStep(filterMeshClouds(meshes), [](HolmvarenMeshCloud &m) { return m.redo(); });
    if (changed)
        Q_EMIT meshesModelChanged();
    if (rendered)
        Q_EMIT meshesRenderedChanged(false);
}
