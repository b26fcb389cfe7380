// Terrain products computed from scripts.
#include "js/Project.h"

#include "js/DigitalSurfaceModel.h"
#include "js/PointCloud.h"
#include "js/ScriptErrors.h"
#include "js/ScriptOptions.h"
#include "js/ScriptProgress.h"
#include "model/HolDsmCalculation.h"
#include "model/HolmvarenProject.h"

#include <algorithm>
#include <limits>

namespace Holmvaren::js {

QJSValue Project::calculateDigitalSurfaceModel(PointCloud *point_cloud, const QJSValue &options)
{
    return guarded(this, [&] {
        if (!point_cloud)
            return raiseError(QJSValue::GenericError, QStringLiteral("point_cloud is not a PointCloud"));
        const HolmvarenPointCloud::Ptr cloud = point_cloud->lock();
        if (!cloud)
            return raiseError(QJSValue::ReferenceError, kNoLongerValid);

        ScriptOptions reader(this, options);
        std::optional<double> cellSize;
        std::optional<double> smoothing;
        std::optional<int> fill;
        reader.read(QStringLiteral("cellSize"), cellSize, NumberBounds::above(0.0));
        reader.read(QStringLiteral("smoothing"), smoothing, 0.0);
        reader.read(QStringLiteral("fill"), fill, QMetaEnum::fromType<HolDsmCalculation::FillHoleMode>());
        if (!reader.ok())
            return QJSValue();

        auto calculationOptions = std::make_shared<HolDsmCalculation::Options>();
        calculationOptions->cellSize = float(cellSize.value_or(1.0));
        calculationOptions->smoothing =
            int(std::min(smoothing.value_or(1.0), double(std::numeric_limits<int>::max())));
        calculationOptions->fillHoleMode = HolDsmCalculation::FillHoleMode(fill.value_or(HolDsmCalculation::INNER));
        calculationOptions->cloud = cloud;
        ScriptProgress progress;
        HolDsmCalculation calculation(calculationOptions);
        calculation.computeBounds();
        calculation.alignBoundsToGrid();
        const HolmvarenMeshCloud::Ptr dsm = calculation.calculate(progress.proxy);
        dsm->name = cloud->name;
        dsm->notifyNameChanged();
        lock()->addMesh(dsm);
        return wrap(getFromRawData(dsm));
    });
}

} // namespace Holmvaren::js
