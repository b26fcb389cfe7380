#include "js/DigitalSurfaceModel.h"

#include "js/Mesh.h"
#include "js/WrapperSupport.h"
#include "model/HolmvarenMeshCloud.h"
#include "model/HolmvarenProject.h"

namespace Holmvaren::js {

DigitalSurfaceModel::DigitalSurfaceModel(Project *project, const std::shared_ptr<HolmvarenMeshCloud> &model,
                                         QObject *parent)
    : QObject(parent)
    , RawObject<HolmvarenMeshCloud>(project, model)
{
}

QString DigitalSurfaceModel::getName() const
{
    return rawObjectName(*this);
}

void DigitalSurfaceModel::setName(const QString &name)
{
    renameObject(*this, name);
}

int DigitalSurfaceModel::getSize() const
{
    const auto model = lockOrRaise(this, *this);
    return model ? scriptTriangleCount(*model) : 0;
}

bool DigitalSurfaceModel::save(const QString &path)
{
    return guarded(this, [&] {
        const auto model = lockOrRaise(this, *this);
        return model && saveMeshFile(project(), *model, path);
    });
}

void DigitalSurfaceModel::remove()
{
    removeFromProject(this, *this, &HolmvarenProject::removeMeshes);
}

} // namespace Holmvaren::js
