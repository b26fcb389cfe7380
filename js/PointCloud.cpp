#include "js/PointCloud.h"

#include "io/registry/FormatRegistry.h"
#include "js/ClipSupport.h"
#include "js/Project.h"
#include "js/ScriptProgress.h"
#include "js/WrapperSupport.h"
#include "model/HolmvarenPointCloud.h"
#include "model/HolmvarenProject.h"

#include <limits>

namespace Holmvaren::js {

PointCloud::PointCloud(Project *project, const std::shared_ptr<HolmvarenPointCloud> &cloud, QObject *parent)
    : QObject(parent)
    , RawObject<HolmvarenPointCloud>(project, cloud)
{
}

QString PointCloud::getName() const
{
    return rawObjectName(*this);
}

void PointCloud::setName(const QString &name)
{
    renameObject(*this, name);
}

int PointCloud::getSize() const
{
    const auto cloud = lockOrRaise(this, *this);
    if (!cloud)
        return 0;
    const std::size_t size = cloud->size();
    return size > static_cast<std::size_t>(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                              : static_cast<int>(size);
}

bool PointCloud::save(const QString &path)
{
    return guarded(this, [&] {
        const auto cloud = lockOrRaise(this, *this);
        if (!cloud)
            return false;
        const auto format = pointCloudFormatForFile(path);
        ScriptProgress progress;
        const LoadSaveResult result =
            HolmvarenPointCloud::save(format, *cloud, path, &progress.proxy, project()->coordinateHandler());
        return result.code == 1;
    });
}

void PointCloud::remove()
{
    removeFromProject(this, *this, &HolmvarenProject::removePointClouds);
}

QJSValue PointCloud::clip(const QJSValue &boundary)
{
    return clipObject(this, *this, boundary, &HolmvarenProject::addPointCloud);
}

bool PointCloud::hasNormals() const
{
    const auto cloud = lockOrRaise(this, *this);
    return cloud && cloud->hasNormals();
}

} // namespace Holmvaren::js
