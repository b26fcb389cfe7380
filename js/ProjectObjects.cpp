#include "js/Project.h"

#include "io/registry/FormatRegistry.h"
#include "js/PointCloud.h"
#include "js/ScriptErrors.h"
#include "js/ScriptProgress.h"
#include "js/WrapperSupport.h"
#include "model/HolmvarenPointCloud.h"
#include "model/HolmvarenProject.h"

namespace Holmvaren::js {

void Project::connectDataObjects()
{
    const auto project = lock();
    connect(project.get(), &HolmvarenProject::pointCloudsModelChanged, this, &Project::refreshPointClouds);
}

void Project::refreshPointClouds()
{
    const auto project = lock();
    if (project)
        refreshWrappers(this, mPointClouds, project->pointClouds());
}

PointCloud *Project::getFromRawData(const std::shared_ptr<HolmvarenPointCloud> &pointCloud) const
{
    return findWrapper(mPointClouds, pointCloud);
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
        refreshPointClouds();
        return wrap(getFromRawData(cloud));
    });
}

} // namespace Holmvaren::js
