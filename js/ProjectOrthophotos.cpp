// Orthophotos computed from scripts.
#include "js/Project.h"

#include "js/DigitalSurfaceModel.h"
#include "js/Mesh.h"
#include "js/Orthophoto.h"
#include "js/ScriptErrors.h"
#include "js/ScriptOptions.h"
#include "js/ScriptProgress.h"
#include "model/HolmvarenMeshCloud.h"
#include "model/HolmvarenProject.h"
#include "products/orthophoto/HolDofCalculation.h"
#include "products/orthophoto/MeshTrueOrthophotoCalculation.h"
#include "products/orthophoto/OrthophotoOperations.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace Holmvaren::js {

QJSValue Project::calculateTraditionalOrthophoto(const QJSValue &digital_surface_model, const QJSValue &options)
{
    return guarded(this, [&] {
        const auto *wrapper = qobject_cast<DigitalSurfaceModel *>(digital_surface_model.toQObject());
        if (!wrapper)
            return raiseError(QJSValue::GenericError,
                              QStringLiteral("digital_surface_model is not a DigitalSurfaceModel"));
        const HolmvarenMeshCloud::Ptr dsm = wrapper->lock();
        if (!dsm)
            return raiseError(QJSValue::ReferenceError, kNoLongerValid);
        const std::shared_ptr<HolmvarenProject> project = lock();

        auto calculationOptions = std::make_shared<HolDofCalculationOptions>();
        calculationOptions->imageSet = project->imageSet();
        calculationOptions->dsm = dsm;
        ScriptOptions reader(this, options);
        std::optional<double> resolution;
        reader.read(QStringLiteral("resolution"), resolution, NumberBounds::above(0.0));
        if (!reader.ok())
            return QJSValue();
        const double cellSize = double(dsm->gridCellSize());
        double pixels = 0.0;
        if (resolution) {
            pixels = std::floor(cellSize * *resolution + 0.5);
            if (!(pixels >= 1.0) || pixels > double(std::numeric_limits<int>::max()))
                return raiseError(QJSValue::RangeError,
                                  QStringLiteral("'resolution' must give between 1 and %1 pixels per DSM cell")
                                      .arg(std::numeric_limits<int>::max()));
        } else {
            const double size = HolDofCalculation::effectiveCellSize(calculationOptions->imageSet, dsm);
            pixels = std::floor(cellSize / size + 0.5);
            if (!std::isfinite(size) || !(pixels >= 1.0))
                return raiseError(QJSValue::GenericError,
                                  QStringLiteral("The photographs give no default pixel size: set 'resolution'"));
        }
        calculationOptions->resolution = int(pixels);

        ScriptProgress progress;
        const HolmvarenDOF::Ptr orthophoto = calculateOrthophoto(*project, calculationOptions, progress.proxy);
        if (!orthophoto)
            return QJSValue(QJSValue::NullValue);
        return wrap(getFromRawData(orthophoto));
    });
}

QJSValue Project::calculateTraditionalOrthophoto(const QJSValue &digital_surface_model)
{
    return calculateTraditionalOrthophoto(digital_surface_model, QJSValue());
}

QJSValue Project::calculateTrueOrthophoto(const QJSValue &input, const QJSValue &options)
{
    return guarded(this, [&] {
        HolmvarenMesh::Ptr surface;
        QObject *object = input.toQObject();
        if (const auto *dsm = qobject_cast<DigitalSurfaceModel *>(object))
            surface = dsm->lock();
        else if (const auto *mesh = qobject_cast<Mesh *>(object))
            surface = mesh->lock();
        else
            return raiseError(QJSValue::GenericError, QStringLiteral("input is not a Mesh or DigitalSurfaceModel"));
        if (!surface)
            return raiseError(QJSValue::ReferenceError, kNoLongerValid);
        const std::shared_ptr<HolmvarenProject> project = lock();

        const bool hasResolution = options.isObject() && !options.property(QStringLiteral("resolution")).isUndefined();
        if (!hasResolution)
            return raiseError(QJSValue::TypeError, QStringLiteral("'resolution' is required"));
        ScriptOptions reader(this, options);
        std::optional<double> resolution;
        std::optional<double> maxTileSize;
        std::optional<bool> groundOrthophoto;
        reader.read(QStringLiteral("resolution"), resolution, NumberBounds::above(0.0));
        reader.read(QStringLiteral("maxTileSize"), maxTileSize, NumberBounds(1.0));
        reader.read(QStringLiteral("groundOrthophoto"), groundOrthophoto);
        if (!reader.ok())
            return QJSValue();

        MeshTrueOrthophotoCalculation calculation(surface.get());
        calculation.cellSize = 1.0 / *resolution;
        if (maxTileSize)
            calculation.setMaxTileSize(std::uint64_t(std::min(*maxTileSize, 1e18)));
        if (groundOrthophoto)
            calculation.groundOrthophoto = *groundOrthophoto;
        if (!calculation.createSurface())
            return raiseError(QJSValue::GenericError, QStringLiteral("Failed to initialize an OpenGL surface"));
        const HolmvarenDOF::Ptr orthophoto = calculation.run(nullptr);
        if (!orthophoto)
            return raiseError(QJSValue::GenericError, QStringLiteral("input has no vertices"));
        orthophoto->name = QStringLiteral("%1_true_orthophoto").arg(surface->name);
        project->addDof(orthophoto);
        return wrap(getFromRawData(orthophoto));
    });
}

QJSValue Project::calculateTrueOrthophoto(const QJSValue &input)
{
    return calculateTrueOrthophoto(input, QJSValue());
}

} // namespace Holmvaren::js
