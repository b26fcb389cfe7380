#include "model/HolmvarenExternalViewGroup.h"
#include "model/HolmvarenMesh.h"
#include "model/HolmvarenPointCloud.h"
#include "model/HolmvarenTrajectory.h"
#include "model/LoadSaveCalls.h"
#include "model/PointCloudWithImagesFormat.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

// A loaded object is complete: one history state, not modified, owned by the application's thread.
void finishLoaded(HolmvarenCloud &cloud)
{
    cloud.resetHistory();
    cloud.setModified(false);
    if (QCoreApplication *application = QCoreApplication::instance())
        cloud.moveToThread(application->thread());
}

} // namespace

LoadSaveResult HolmvarenPointCloud::save(const std::shared_ptr<LoadSaveFormat<HolmvarenPointCloud>> &format,
                                         const HolmvarenPointCloud &cloud, const QString &path,
                                         Approximator::Proxy *progress, const CsHandler &handler)
{
    return saveThroughFormat(format, cloud, path, progress, handler);
}

LoadSaveResult HolmvarenPointCloud::load(const std::shared_ptr<LoadSaveFormat<HolmvarenPointCloud>> &format, Ptr &cloud,
                                         const QString &path, Approximator::Proxy *progress, const CsHandler &handler)
{
    std::shared_ptr<HolmvarenExternalViewGroup> group;
    std::shared_ptr<HolmvarenTrajectory> trajectory;
    return load(format, cloud, group, trajectory, path, progress, handler);
}

LoadSaveResult HolmvarenPointCloud::load(const std::shared_ptr<LoadSaveFormat<HolmvarenPointCloud>> &format, Ptr &cloud,
                                         std::shared_ptr<HolmvarenExternalViewGroup> &group,
                                         std::shared_ptr<HolmvarenTrajectory> &trajectory, const QString &path,
                                         Approximator::Proxy *progress, const CsHandler &handler)
{
    const QString name = QFileInfo(path).completeBaseName();
    cloud = std::make_shared<HolmvarenPointCloud>();
    group = std::make_shared<HolmvarenExternalViewGroup>(name);
    trajectory = std::make_shared<HolmvarenTrajectory>();
    cloud->name = name;
    cloud->notifyNameChanged();
    trajectory->name = name;
    trajectory->notifyNameChanged();
    LoadSaveOptions options = makeLoadSaveOptions(path, progress, handler);
    const auto *withImages = dynamic_cast<const PointCloudWithImagesFormat *>(format.get());
    const LoadSaveResult result =
        withImages ? withImages->loadWithImages(options, cloud, group, trajectory) : format->load(options, cloud);
    if (group && group->externalViews().empty())
        group.reset();
    if (trajectory && trajectory->points().empty())
        trajectory.reset();
    throwOnLoadSaveError(result);
    finishLoaded(*cloud);
    return result;
}

LoadSaveResult HolmvarenMesh::save(const std::shared_ptr<LoadSaveFormat<HolmvarenMesh>> &format,
                                   const HolmvarenMesh &mesh, const QString &path, Approximator::Proxy *progress,
                                   const CsHandler &handler)
{
    return saveThroughFormat(format, mesh, path, progress, handler);
}

LoadSaveResult HolmvarenMesh::load(const std::shared_ptr<LoadSaveFormat<HolmvarenMesh>> &format, Ptr &mesh,
                                   const QString &path, Approximator::Proxy *progress, const CsHandler &handler)
{
    LoadSaveOptions options = makeLoadSaveOptions(path, progress, handler);
    mesh = std::make_shared<HolmvarenMesh>();
    const LoadSaveResult result = format->load(options, mesh);
    if (!mesh)
        mesh = std::make_shared<HolmvarenMesh>();
    mesh->name = QFileInfo(path).completeBaseName();
    mesh->notifyNameChanged();
    throwOnLoadSaveError(result);
    finishLoaded(*mesh);
    return result;
}
