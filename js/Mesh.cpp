#include "js/Mesh.h"

#include "io/registry/FormatRegistry.h"
#include "js/ClipSupport.h"
#include "js/Project.h"
#include "js/ScriptErrors.h"
#include "js/ScriptOptions.h"
#include "js/ScriptProgress.h"
#include "js/WrapperSupport.h"
#include "model/HolmvarenMesh.h"
#include "mesh/MeshSimplification.h"
#include "model/HolmvarenProject.h"

#include <limits>
#include <optional>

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

namespace {

// A non-negative finite count truncated to 64 bits, saturated.
std::uint64_t truncatedCount(double value)
{
    const double limit = 18446744073709551616.0;
    return value >= limit ? std::numeric_limits<std::uint64_t>::max() : static_cast<std::uint64_t>(value);
}

} // namespace

QJSValue Mesh::simplify()
{
    return simplify(QJSValue());
}

QJSValue Mesh::simplify(const QJSValue &options)
{
    return guarded(this, [&] {
        const auto mesh = lockOrRaise(this, *this);
        if (!mesh)
            return QJSValue();
        ScriptOptions reader(this, options);
        std::optional<double> factor, maxTriangles;
        reader.read(QStringLiteral("simplificationFactor"), factor, 0.0);
        reader.read(QStringLiteral("maxTriangles"), maxTriangles, 0.0);
        if (!reader.ok())
            return QJSValue();
        if (!factor && !maxTriangles)
            return raise(this, QJSValue::TypeError,
                         QStringLiteral("Either 'maxTriangles' or 'simplificationFactor' must be provided"));
        std::uint64_t target = std::numeric_limits<std::uint64_t>::max();
        if (factor)
            target = truncatedCount(*factor * static_cast<double>(mesh->triangles().size()));
        if (maxTriangles)
            target = std::min(target, truncatedCount(*maxTriangles));

        MeshSimplification simplification(2000000, nullptr);
        simplification.setMaxTriangles(target);
        simplification.setMesh(mesh.get());
        ScriptProgress progress;
        const HolmvarenMesh::Ptr result = simplification.run(progress.proxy);
        result->name = mesh->name;
        result->notifyNameChanged();
        project()->lock()->addMesh(result);
        Mesh *wrapper = project()->getFromRawData(result);
        QJSEngine *engine = qjsEngine(this);
        return wrapper && engine ? engine->newQObject(wrapper) : QJSValue();
    });
}

} // namespace Holmvaren::js
