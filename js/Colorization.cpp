// Colouring of clouds and meshes from the project's photographs.
#include "js/Mesh.h"
#include "js/PointCloud.h"
#include "js/Project.h"
#include "js/ScriptErrors.h"
#include "js/ScriptOptions.h"
#include "js/ScriptProgress.h"
#include "js/WrapperSupport.h"
#include "mesh/CloudColorizer.h"
#include "mesh/ViewMeshColorizer.h"
#include "model/HolmvarenMesh.h"
#include "model/HolmvarenPointCloud.h"
#include "model/HolmvarenProject.h"

#include <cmath>
#include <limits>
#include <optional>

namespace Holmvaren::js {

void PointCloud::colorize()
{
    guarded(this, [&] {
        const auto cloud = lockOrRaise(this, *this);
        if (!cloud)
            return;
        const auto project = this->project()->lock();
        ScriptProgress progress;
        CloudColorizer(cloud.get(), project->imageSet().get()).run(progress.proxy);
    });
}

void Mesh::colorize()
{
    colorize(QJSValue());
}

void Mesh::colorize(const QJSValue &options)
{
    guarded(this, [&] {
        const auto mesh = lockOrRaise(this, *this);
        if (!mesh)
            return;
        ScriptOptions reader(this, options);
        std::optional<double> maxIterations, tolerance, blankColor;
        std::optional<bool> enabled;
        NumberBounds colorBounds(0.0);
        colorBounds.maximum = double(std::numeric_limits<std::uint32_t>::max());
        reader.read(QStringLiteral("interpolationMaxIterations"), maxIterations, 0.0);
        reader.read(QStringLiteral("interpolationTolerance"), tolerance, 0.0);
        reader.read(QStringLiteral("interpolationEnabled"), enabled);
        reader.read(QStringLiteral("blankColor"), blankColor, colorBounds);
        if (!reader.ok())
            return;
        const auto project = this->project()->lock();
        ViewMeshColorizer colorizer(mesh.get(), project->imageSet().get());
        if (maxIterations)
            colorizer.setInterpolationMaxIterations(
                *maxIterations >= double(std::numeric_limits<unsigned long>::max())
                    ? std::numeric_limits<unsigned long>::max()
                    : static_cast<unsigned long>(std::trunc(*maxIterations)));
        if (tolerance)
            colorizer.setInterpolationTolerance(float(*tolerance));
        if (enabled)
            colorizer.setInterpolationEnabled(*enabled);
        if (blankColor)
            colorizer.setBlankColor(static_cast<std::uint32_t>(std::trunc(*blankColor)));
        colorizer.run(nullptr);
    });
}

} // namespace Holmvaren::js
