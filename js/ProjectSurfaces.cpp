// Terrain products computed from scripts.
#include "js/Project.h"

#include "js/ContourLines.h"
#include "js/DigitalSurfaceModel.h"
#include "js/PointCloud.h"
#include "js/Profile.h"
#include "js/ScriptErrors.h"
#include "js/ScriptOptions.h"
#include "js/ScriptProgress.h"
#include "js/Vector2.h"
#include "js/Volume.h"
#include "model/HolDsmCalculation.h"
#include "model/HolmvarenProject.h"
#include "products/terrain/HolContourLinesCalculation.h"
#include "products/terrain/ProjectProfiles.h"
#include "products/terrain/ProjectVolumes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace Holmvaren::js {

namespace {

const QString kTransverseLengthError =
    QStringLiteral("'transverseLength' is not a number or an object with properties 'left' and 'right'");

// The clouds of a PointCloud or an array of them; empty when any element is
// not one. Sets gone when a wrapper's cloud no longer exists.
std::vector<HolmvarenPointCloud::Ptr> cloudsOf(const QJSValue &value, bool &gone)
{
    std::vector<QObject *> objects;
    if (value.isArray()) {
        const int count = value.property(QStringLiteral("length")).toInt();
        for (int i = 0; i < count; ++i)
            objects.push_back(value.property(quint32(i)).toQObject());
    } else {
        objects.push_back(value.toQObject());
    }
    std::vector<HolmvarenPointCloud::Ptr> clouds;
    for (QObject *object : objects) {
        const auto *wrapper = qobject_cast<PointCloud *>(object);
        if (!wrapper)
            return {};
        HolmvarenPointCloud::Ptr cloud = wrapper->lock();
        gone = gone || !cloud;
        clouds.push_back(std::move(cloud));
    }
    return clouds;
}

// The points of an array of Vector2; empty when any element is not one.
QPolygonF planLine(const QJSValue &value)
{
    QPolygonF line;
    if (!value.isArray())
        return line;
    const int count = value.property(QStringLiteral("length")).toInt();
    for (int i = 0; i < count; ++i) {
        const auto *vertex = qobject_cast<Vector2 *>(value.property(quint32(i)).toQObject());
        if (!vertex)
            return {};
        line.append(QPointF(vertex->x, vertex->y));
    }
    return line;
}

// The message of a transverse length that is a number of the wrong range;
// empty when it is fine.
QString lengthProblem(const QString &key, double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("'%1' must be finite").arg(key);
    if (value < 0.0)
        return QStringLiteral("'%1' must be at least 0").arg(key);
    return QString();
}

} // namespace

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

QJSValue Project::calculateContours(DigitalSurfaceModel *digital_surface_model, double equidistance)
{
    return guarded(this, [&] {
        if (!digital_surface_model)
            return raiseError(QJSValue::GenericError,
                              QStringLiteral("digital_surface_model is not a DigitalSurfaceModel"));
        const HolmvarenMeshCloud::Ptr surface = digital_surface_model->lock();
        if (!surface)
            return raiseError(QJSValue::ReferenceError, kNoLongerValid);
        if (!std::isfinite(equidistance))
            return raiseError(QJSValue::RangeError, QStringLiteral("'equidistance' must be finite"));
        if (equidistance <= 0.0)
            return raiseError(QJSValue::RangeError, QStringLiteral("'equidistance' must be greater than 0"));

        HolContourLinesCalculation calculation;
        calculation.setSurface(surface);
        calculation.setEquidistance(equidistance);
        ScriptProgress progress;
        const HolmvarenContourLines::Ptr lines = calculation.calculate(progress.proxy);
        if (!lines)
            return QJSValue();
        lock()->addContourLines(lines);
        return wrap(getFromRawData(lines));
    });
}

QJSValue Project::calculateProfile(const QJSValue &point_cloud, const QJSValue &definitionLine,
                                   const QJSValue &options)
{
    return guarded(this, [&] {
        bool gone = false;
        const std::vector<HolmvarenPointCloud::Ptr> clouds = cloudsOf(point_cloud, gone);
        if (clouds.empty())
            return raiseError(QJSValue::TypeError,
                              QStringLiteral("point_cloud is not a PointCloud or an array of PointClouds"));
        if (gone)
            return raiseError(QJSValue::ReferenceError, kNoLongerValid);
        const QPolygonF line = planLine(definitionLine);
        if (line.size() < 2)
            return raiseError(QJSValue::TypeError, QStringLiteral("'definitionLine' is not a an array of Vector2"));

        ScriptOptions reader(this, options);
        std::optional<double> pointsDistance, segmentLength, transverseDistance;
        std::optional<bool> transverse;
        reader.read(QStringLiteral("pointsDistance"), pointsDistance, NumberBounds::above(0.0));
        reader.read(QStringLiteral("segmentLength"), segmentLength, 0.0);
        reader.read(QStringLiteral("transverse"), transverse);
        reader.read(QStringLiteral("transverseDistance"), transverseDistance, NumberBounds::above(0.0));
        if (!reader.ok())
            return QJSValue();

        ProfileCalculation::Options parameters;
        parameters.definitionLine = line;
        parameters.pointsDistance = pointsDistance.value_or(parameters.pointsDistance);
        parameters.segmentLength = segmentLength.value_or(parameters.segmentLength);
        parameters.transverse = transverse.value_or(false);
        parameters.transverseDistance = float(transverseDistance.value_or(parameters.transverseDistance));
        if (parameters.transverse && !(parameters.transverseDistance > 0.0f))
            return raiseError(QJSValue::RangeError, QStringLiteral("'transverseDistance' must be greater than 0"));

        const QJSValue length =
            options.isObject() ? options.property(QStringLiteral("transverseLength")) : QJSValue();
        if (length.isNumber()) {
            const QString problem = lengthProblem(QStringLiteral("transverseLength"), length.toNumber());
            if (!problem.isEmpty())
                return raiseError(QJSValue::RangeError, problem);
            parameters.transverseLengthLeft = parameters.transverseLengthRight = float(length.toNumber());
        } else if (length.isObject() && !length.isArray() && !length.isQObject()
                   && length.property(QStringLiteral("left")).isNumber()
                   && length.property(QStringLiteral("right")).isNumber()) {
            const double left = length.property(QStringLiteral("left")).toNumber();
            const double right = length.property(QStringLiteral("right")).toNumber();
            for (const auto &[key, value] : {std::pair{QStringLiteral("transverseLength.left"), left},
                                             std::pair{QStringLiteral("transverseLength.right"), right}}) {
                const QString problem = lengthProblem(key, value);
                if (!problem.isEmpty())
                    return raiseError(QJSValue::RangeError, problem);
            }
            parameters.transverseLengthLeft = float(left);
            parameters.transverseLengthRight = float(right);
        } else if (!length.isUndefined()) {
            return raiseError(QJSValue::TypeError, kTransverseLengthError);
        }

        ScriptProgress progress;
        const std::vector<HolmvarenProfile::Ptr> profiles =
            calculateProfilesForClouds(*lock(), clouds, parameters, progress.proxy);
        QList<QObject *> mains;
        for (const HolmvarenProfile::Ptr &profile : profiles)
            if (!profile->isTransverse())
                if (QObject *wrapper = getFromRawData(profile))
                    mains.append(wrapper);
        if (point_cloud.isArray())
            return toScriptArray(*qjsEngine(this), mains);
        return mains.isEmpty() ? QJSValue() : wrap(mains.first());
    });
}

QJSValue Project::calculateProfile(const QJSValue &point_cloud, const QJSValue &definitionLine)
{
    return calculateProfile(point_cloud, definitionLine, QJSValue());
}

QJSValue Project::calculateVolume(DigitalSurfaceModel *first, DigitalSurfaceModel *second, const QJSValue &perimeter)
{
    return guarded(this, [&] {
        if (!first && !second)
            return raiseError(QJSValue::GenericError,
                              QStringLiteral("digital_surface_model is not a DigitalSurfaceModel"));
        const HolmvarenMeshCloud::Ptr before = first ? first->lock() : nullptr;
        const HolmvarenMeshCloud::Ptr after = second ? second->lock() : nullptr;
        if ((first && !before) || (second && !after))
            return raiseError(QJSValue::ReferenceError, kNoLongerValid);
        const QPolygonF corners = planLine(perimeter);
        if (corners.isEmpty())
            return raiseError(QJSValue::TypeError, QStringLiteral("'perimeter' is not a an array of Vector2"));

        ScriptProgress progress;
        const std::vector<HolmvarenVolume::Ptr> volumes = ::calculateVolume(
            *lock(), before, after, {HolVolumeCalculation::NamedPolygon{corners, QString()}}, progress.proxy);
        if (volumes.size() != 1)
            return QJSValue();
        return wrap(getFromRawData(volumes.front()));
    });
}

QJSValue Project::calculateVolume(DigitalSurfaceModel *digital_surface_model, const QJSValue &perimeter)
{
    return calculateVolume(nullptr, digital_surface_model, perimeter);
}

} // namespace Holmvaren::js
