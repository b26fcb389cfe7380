// Meshes computed from scripts.
#include "js/Project.h"

#include "core/ProjectFolders.h"
#include "js/Mesh.h"
#include "js/PointCloud.h"
#include "js/ScriptEnums.h"
#include "js/ScriptErrors.h"
#include "js/ScriptOptions.h"
#include "js/ScriptProgress.h"
#include "mesh/MeshCalculation.h"
#include "mesh/MeshSimplification.h"
#include "model/HolmvarenProject.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

namespace Holmvaren::js {

QJSValue Project::calculateMesh(PointCloud *point_cloud, const QJSValue &options)
{
    return guarded(this, [&] {
        if (!point_cloud)
            return raiseError(QJSValue::GenericError, QStringLiteral("point_cloud is not a PointCloud"));
        ScriptOptions reader(this, options);
        std::optional<int> level;
        std::optional<double> maxTriangles;
        reader.read(QStringLiteral("level"), level, QMetaEnum::fromType<MeshReconstructionLevel>());
        reader.read(QStringLiteral("maxTriangles"), maxTriangles, NumberBounds(0.0));
        if (!reader.ok())
            return QJSValue();
        const HolmvarenPointCloud::Ptr cloud = point_cloud->lock();
        if (!cloud)
            return raiseError(QJSValue::ReferenceError, kNoLongerValid);

        const std::shared_ptr<HolmvarenProject> project = lock();
        const ProjectWorkingBase base(project->imageSet()->directory(), project->path());
        MeshCalculation calculation(QDir(base.tempFilePath(QStringLiteral("mesh"))));
        calculation.setPointCloud(cloud.get());
        calculation.setLevel(MeshCalculation::Level(level.value_or(MeshCalculation::High)));
        ScriptProgress progress;
        HolmvarenMesh::Ptr mesh = calculation.run(progress.proxy);
        mesh->name = cloud->name;
        mesh->notifyNameChanged();
        if (maxTriangles) {
            MeshSimplification simplification(2000000, nullptr);
            // Far beyond any mesh; keeps the conversion defined.
            simplification.setMaxTriangles(std::uint64_t(std::min(std::trunc(*maxTriangles), 9.0e18)));
            simplification.setMesh(mesh.get());
            ScriptProgress simplificationProgress;
            mesh = simplification.run(simplificationProgress.proxy);
        }
        project->addMesh(mesh);
        return wrap(getFromRawData(mesh));
    });
}

} // namespace Holmvaren::js
