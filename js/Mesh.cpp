#include "js/Mesh.h"

#include "io/registry/FormatRegistry.h"
#include "js/ClipSupport.h"
#include "js/Project.h"
#include "js/ScriptProgress.h"
#include "js/WrapperSupport.h"
#include "model/HolmvarenMesh.h"
#include "model/HolmvarenProject.h"

#include <limits>

namespace Holmvaren::js {

int scriptTriangleCount(const HolmvarenMesh &mesh)
{
    const std::size_t size = mesh.triangles().size();
    return size > static_cast<std::size_t>(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                              : static_cast<int>(size);
}

bool saveMeshFile(Project *project, const HolmvarenMesh &mesh, const QString &path)
{
    const auto format = meshFormatForFile(path);
    ScriptProgress progress;
    const LoadSaveResult result = HolmvarenMesh::save(format, mesh, path, &progress.proxy, project->coordinateHandler());
    return result.code == 1;
}

Mesh::Mesh(Project *project, const std::shared_ptr<HolmvarenMesh> &mesh, QObject *parent)
    : QObject(parent)
    , RawObject<HolmvarenMesh>(project, mesh)
{
}

QString Mesh::getName() const
{
    return rawObjectName(*this);
}

void Mesh::setName(const QString &name)
{
    renameObject(*this, name);
}

int Mesh::getSize() const
{
    const auto mesh = lockOrRaise(this, *this);
    return mesh ? scriptTriangleCount(*mesh) : 0;
}

bool Mesh::save(const QString &path)
{
    return guarded(this, [&] {
        const auto mesh = lockOrRaise(this, *this);
        return mesh && saveMeshFile(project(), *mesh, path);
    });
}

void Mesh::remove()
{
    removeFromProject(this, *this, &HolmvarenProject::removeMeshes);
}

QJSValue Mesh::clip(const QJSValue &boundary)
{
    return clipObject(this, *this, boundary, &HolmvarenProject::addMesh);
}

} // namespace Holmvaren::js
