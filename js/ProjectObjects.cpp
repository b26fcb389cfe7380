#include "js/Project.h"

#include "io/raster/OrthophotoFiles.h"
#include "io/registry/FormatRegistry.h"
#include "js/ContourLines.h"
#include "js/DigitalSurfaceModel.h"
#include "js/Mesh.h"
#include "js/Orthophoto.h"
#include "js/PointCloud.h"
#include "js/Profile.h"
#include "js/ScriptErrors.h"
#include "js/ScriptProgress.h"
#include "js/Volume.h"
#include "js/WrapperSupport.h"
#include "model/HolmvarenContourLines.h"
#include "model/HolmvarenMeshCloud.h"
#include "model/HolmvarenPointCloud.h"
#include "model/HolmvarenProfile.h"
#include "model/HolmvarenProject.h"
#include "model/HolmvarenVolume.h"

namespace Holmvaren::js {

void Project::connectDataObjects()
{
    const auto project = lock();
    connect(project.get(), &HolmvarenProject::pointCloudsModelChanged, this, &Project::refreshPointClouds);
    // Surface models first: on a change of the mesh list their list is rebuilt first.
    connect(project.get(), &HolmvarenProject::meshesModelChanged, this, &Project::refreshDigitalSurfaceModels);
    connect(project.get(), &HolmvarenProject::meshesModelChanged, this, &Project::refreshMeshes);
    connect(project.get(), &HolmvarenProject::dofModelChanged, this, &Project::refreshOrthophotos);
    connect(project.get(), &HolmvarenProject::profileModelChanged, this, &Project::refreshProfiles);
    connect(project.get(), &HolmvarenProject::contourLinesModelChanged, this, &Project::refreshContours);
    connect(project.get(), &HolmvarenProject::volumesModelChanged, this, &Project::refreshVolumes);
}

void Project::refreshPointClouds()
{
    const auto project = lock();
    if (project)
        refreshWrappers(this, mPointClouds, project->pointClouds());
}

void Project::refreshDigitalSurfaceModels()
{
    const auto project = lock();
    if (!project)
        return;
    refreshWrappers(this, mDigitalSurfaceModels, filterMeshClouds(project->meshes()));
}

void Project::refreshMeshes()
{
    const auto project = lock();
    if (!project)
        return;
    // Surface models share the project's mesh list but have their own wrappers.
    std::vector<HolmvarenMesh::Ptr> meshes;
    for (const HolmvarenMesh::Ptr &mesh : project->meshes()) {
        if (!dynamic_cast<const HolmvarenMeshCloud *>(mesh.get()))
            meshes.push_back(mesh);
    }
    refreshWrappers(this, mMeshes, meshes);
}

void Project::refreshOrthophotos()
{
    const auto project = lock();
    if (project)
        refreshWrappers(this, mOrthophotos, project->dofs());
}

void Project::refreshProfiles()
{
    const auto project = lock();
    if (!project)
        return;
    refreshWrappers(this, mProfiles, project->profiles());
    for (Profile *profile : mProfiles)
        profile->refreshTransverseProfiles(mProfiles);
}

void Project::refreshContours()
{
    const auto project = lock();
    if (project)
        refreshWrappers(this, mContours, project->contourLines());
}

void Project::refreshVolumes()
{
    const auto project = lock();
    if (project)
        refreshWrappers(this, mVolumes, project->volumes());
}

PointCloud *Project::getFromRawData(const std::shared_ptr<HolmvarenPointCloud> &pointCloud) const
{
    return findWrapper(mPointClouds, pointCloud);
}

DigitalSurfaceModel *Project::getFromRawData(const std::shared_ptr<HolmvarenMeshCloud> &model) const
{
    return findWrapper(mDigitalSurfaceModels, model);
}

Mesh *Project::getFromRawData(const std::shared_ptr<HolmvarenMesh> &mesh) const
{
    return findWrapper(mMeshes, mesh);
}

Orthophoto *Project::getFromRawData(const std::shared_ptr<HolmvarenDOF> &orthophoto) const
{
    return findWrapper(mOrthophotos, orthophoto);
}

Profile *Project::getFromRawData(const std::shared_ptr<HolmvarenProfile> &profile) const
{
    return findWrapper(mProfiles, profile);
}

ContourLines *Project::getFromRawData(const std::shared_ptr<HolmvarenContourLines> &contours) const
{
    return findWrapper(mContours, contours);
}

Volume *Project::getFromRawData(const std::shared_ptr<HolmvarenVolume> &volume) const
{
    return findWrapper(mVolumes, volume);
}

QJSValue Project::wrap(QObject *wrapper)
{
    QJSEngine *engine = qjsEngine(this);
    return engine ? engine->newQObject(wrapper) : QJSValue();
}

QJSValue Project::getPointClouds()
{
    QJSEngine *engine = qjsEngine(this);
    return engine ? toScriptArray(*engine, mPointClouds) : QJSValue();
}

QJSValue Project::getDigitalSurfaceModels()
{
    QJSEngine *engine = qjsEngine(this);
    return engine ? toScriptArray(*engine, mDigitalSurfaceModels) : QJSValue();
}

QJSValue Project::getMeshes()
{
    QJSEngine *engine = qjsEngine(this);
    return engine ? toScriptArray(*engine, mMeshes) : QJSValue();
}

QJSValue Project::getOrthophotos()
{
    QJSEngine *engine = qjsEngine(this);
    return engine ? toScriptArray(*engine, mOrthophotos) : QJSValue();
}

QJSValue Project::getProfiles()
{
    QJSEngine *engine = qjsEngine(this);
    if (!engine)
        return QJSValue();
    QList<Profile *> mains;
    for (Profile *profile : mProfiles) {
        const auto object = profile->lock();
        if (object && !object->isTransverse())
            mains.append(profile);
    }
    return toScriptArray(*engine, mains);
}

QJSValue Project::getContours()
{
    QJSEngine *engine = qjsEngine(this);
    return engine ? toScriptArray(*engine, mContours) : QJSValue();
}

QJSValue Project::getVolumes()
{
    QJSEngine *engine = qjsEngine(this);
    return engine ? toScriptArray(*engine, mVolumes) : QJSValue();
}

QJSValue Project::loadOrthophoto(const QString &path)
{
    return guarded(this, [&] {
        // Also reads the file's georeference: a missing one throws here.
        const auto format = orthophotoFormatForFile(path);
        ScriptProgress progress;
        HolmvarenDOF::Ptr orthophoto;
        // A missing or unreadable file throws with the format's messages.
        ::loadOrthophoto(format, orthophoto, path, &progress.proxy, mCoordinateHandler);
        if (!orthophoto)
            return QJSValue();
        lock()->addDof(orthophoto);
        return wrap(getFromRawData(orthophoto));
    });
}

QJSValue Project::loadPointCloud(const QString &path)
{
    return guarded(this, [&] {
        const auto format = pointCloudFormatForFile(path);
        ScriptProgress progress;
        HolmvarenPointCloud::Ptr cloud;
        // A file that cannot be read throws with the format's messages.
        HolmvarenPointCloud::load(format, cloud, path, &progress.proxy, mCoordinateHandler);
        if (!cloud)
            return QJSValue();
        lock()->addPointCloud(cloud);
        return wrap(getFromRawData(cloud));
    });
}

QJSValue Project::mergePointClouds(const QJSValue &point_clouds)
{
    return guarded(this, [&] {
        if (!point_clouds.isArray())
            return raiseError(QJSValue::TypeError, QStringLiteral("point_clouds must be an array of PointClouds"));
        const int count = point_clouds.property(QStringLiteral("length")).toInt();
        if (count < 1)
            return raiseError(QJSValue::GenericError, QStringLiteral("Cannot merge empty array of point clouds"));
        std::vector<HolmvarenPointCloud::Ptr> inputs;
        inputs.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            const auto *wrapper = qobject_cast<PointCloud *>(point_clouds.property(static_cast<quint32>(i)).toQObject());
            if (!wrapper)
                return raiseError(QJSValue::GenericError,
                                  QStringLiteral("point_clouds[%1] is not a PointCloud").arg(i));
            HolmvarenPointCloud::Ptr cloud = wrapper->lock();
            if (!cloud)
                return raiseError(QJSValue::ReferenceError, kNoLongerValid);
            inputs.push_back(std::move(cloud));
        }
        const HolmvarenPointCloud::Ptr merged = HolmvarenPointCloud::merge(inputs);
        lock()->addPointCloud(merged);
        return wrap(getFromRawData(merged));
    });
}

} // namespace Holmvaren::js
