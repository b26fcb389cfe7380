// Texturing of meshes and surface models from the project's photographs.
// oneTBB before Qt: TBB declares members named emit.
#include "mesh/MeshTexturizer.h"

#include "js/DigitalSurfaceModel.h"
#include "js/Mesh.h"
#include "js/Project.h"
#include "js/ScriptEnums.h"
#include "js/ScriptOptions.h"
#include "js/WrapperSupport.h"
#include "model/HolmvarenMeshCloud.h"
#include "model/HolmvarenProject.h"

#include <optional>

namespace Holmvaren::js {

namespace {

// Reads "level", "photoconsistencyCheck" and "colorCorrection" (in that
// order; the first wrong one is a TypeError) and textures mesh in place.
void textureMesh(const QObject *method, Project *project, HolmvarenMesh &mesh, const QJSValue &options)
{
    ScriptOptions reader(method, options);
    std::optional<int> level;
    std::optional<bool> photoconsistency, correction;
    reader.read(QStringLiteral("level"), level, QMetaEnum::fromType<TextureResolutionLevel>());
    reader.read(QStringLiteral("photoconsistencyCheck"), photoconsistency);
    reader.read(QStringLiteral("colorCorrection"), correction);
    if (!reader.ok())
        return;
    const auto locked = project->lock();
    MeshTexturizer texturizer;
    texturizer.setImageSet(locked->imageSet().get());
    texturizer.setMesh(&mesh);
    if (level)
        texturizer.setTextureResolutionLevel(::TextureResolutionLevel(*level));
    if (photoconsistency)
        texturizer.setPhotoconsistencyCheck(*photoconsistency);
    if (correction)
        texturizer.setColorCorrection(*correction);
    texturizer.run(nullptr);
}

} // namespace

void Mesh::calculateTexture()
{
    calculateTexture(QJSValue());
}

void Mesh::calculateTexture(const QJSValue &options)
{
    guarded(this, [&] {
        if (const auto mesh = lockOrRaise(this, *this))
            textureMesh(this, project(), *mesh, options);
    });
}

void DigitalSurfaceModel::calculateTexture()
{
    calculateTexture(QJSValue());
}

void DigitalSurfaceModel::calculateTexture(const QJSValue &options)
{
    guarded(this, [&] {
        if (const auto model = lockOrRaise(this, *this))
            textureMesh(this, project(), *model, options);
    });
}

} // namespace Holmvaren::js
