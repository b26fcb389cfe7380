#include "js/Project.h"

#include "align/HolOrientation.h"
#include "align/TelemetryOrientation.h"
#include "camera/Bundle.h"
#include "crs/CrsUtils.h"
#include "crs/CsHandler.h"
#include "io/import/DsvImporter.h"
#include "io/import/GenericGcpImporter.h"
#include "js/GroundControlPoint.h"
#include "js/JsBundle.h"
#include "js/ScriptCrs.h"
#include "js/ScriptErrors.h"
#include "js/Vector2.h"
#include "js/Vector3.h"
#include "model/HolmvarenImageSet.h"
#include "model/HolmvarenProject.h"

#include <QFileInfo>
#include <QJSValueIterator>

#include <functional>
#include <optional>
#include <vector>

namespace Holmvaren::js {

namespace {

using Prior = Bundle::GroundControlPointPrior;
// Converts one position in place into the project CRS; false when the result
// is not finite.
using PositionConverter = std::function<bool(Eigen::Vector3d &position)>;

// The conversion of a GCP file's positions through operation into target:
// x and y are the easting and northing columns (longitude and latitude when
// the operation starts from a geographic CRS), z the elevation column.
PositionConverter gcpPositionConverter(const HolmvarenCRS::Operation &operation, const HolmvarenCRS &target)
{
    GenericGcpImporter importer(nullptr);
    importer.setFixedOperationSettings(operation, target);
    const GenericImporterBase::ImportHandlers handlers = importer.resolveOperation({});
    if (operation.sourceCrs().isGeographic()) {
        const auto convert = CrsUtils::GenericImporter::createLongitudeLatitudeAltitudeConverter(handlers.operation);
        return [convert](Eigen::Vector3d &p) { return convert(p.x(), p.y(), p.z(), p.x(), p.y(), p.z()); };
    }
    const auto convert = CrsUtils::GenericImporter::createEastingNorthingUpConverter(handlers.operation,
                                                                                    handlers.csHandler);
    return [convert](Eigen::Vector3d &p) { return convert(p.x(), p.y(), p.z()); };
}

// Appends the GCPs of the file at path (name, easting, northing, elevation,
// runs of white space as one delimiter), converted by operation into the
// project CRS, or read as written (local coordinates) without one. False
// when the file cannot be imported or gave no GCP.
bool readGcpFile(const QString &path, const HolmvarenCRS &projectCrs,
                 const std::optional<HolmvarenCRS::Operation> &operation, std::vector<Prior> &priors)
{
    GenericGcpImporter importer(&priors);
    importer.resetToDefaults(projectCrs);
    importer.setFileName(path);
    if (operation)
        importer.setFixedOperationSettings(*operation, projectCrs);
    else
        importer.setLocalCsSettings(CsHandler::defaultHandler());
    return importer.canImport() && hasSuccess(runImporter(importer, nullptr));
}

// Appends the GCPs of an object of Vector3 or GroundControlPoint values by
// name, converted when convert is set. False after raising an error.
bool readGcpObjects(const QObject *method, const QJSValue &gcps, const PositionConverter &convert,
                    std::vector<Prior> &priors)
{
    for (QJSValueIterator it(gcps); it.hasNext();) {
        it.next();
        const QObject *value = it.value().toQObject();
        Prior prior;
        prior.name = it.name();
        if (const auto *position = qobject_cast<const Vector3 *>(value)) {
            prior.position = Eigen::Vector3d(position->x, position->y, position->z);
        } else if (const auto *point = qobject_cast<const GroundControlPoint *>(value)) {
            const Vector3 &position = point->positionValue();
            prior.position = Eigen::Vector3d(position.x, position.y, position.z);
            prior.control = point->control();
        } else {
            raise(method, QJSValue::TypeError, QStringLiteral("gcp_position is neither a Vector3 nor a GroundControlPoint"));
            return false;
        }
        if (convert && !convert(prior.position)) {
            raise(method, QJSValue::GenericError,
                  QStringLiteral("GCP %1 could not be converted to the project coordinate system").arg(prior.name));
            return false;
        }
        priors.push_back(std::move(prior));
    }
    return true;
}

// The view of the lowest id whose image has that complete base name.
std::optional<Bundle::Id> viewOfImage(const Bundle &bundle, const QString &image)
{
    for (const auto &[id, view] : bundle.views)
        if (QFileInfo(view.image_path).completeBaseName() == image)
            return id;
    return std::nullopt;
}

// The GCP prior of the lowest id with that name.
std::optional<Bundle::Id> gcpOfName(const HolOrientation &orientation, const QString &name)
{
    for (const auto &[id, prior] : orientation.workingBundle().ground_control_points_prior)
        if (prior.name == name)
            return id;
    return std::nullopt;
}

// Marks the image positions of an object {GCP name: {image name: Vector2}};
// names that are no GCP are skipped. False after raising an error.
bool readDetectionObjects(const QObject *method, const QJSValue &detections, HolOrientation &orientation)
{
    for (QJSValueIterator gcpIt(detections); gcpIt.hasNext();) {
        gcpIt.next();
        const QString gcpName = gcpIt.name();
        const std::optional<Bundle::Id> gcp = gcpOfName(orientation, gcpName);
        if (!gcp)
            continue;
        if (!gcpIt.value().isObject()) {
            raise(method, QJSValue::TypeError, QStringLiteral("gcp_projections is not an object"));
            return false;
        }
        for (QJSValueIterator imageIt(gcpIt.value()); imageIt.hasNext();) {
            imageIt.next();
            const QString image = imageIt.name();
            const std::optional<Bundle::Id> view = viewOfImage(orientation.workingBundle(), image);
            if (!view) {
                raise(method, QJSValue::GenericError,
                      QStringLiteral("Error parsing GCP %1. Image with name '%2' does not exist.").arg(gcpName, image));
                return false;
            }
            const auto *pixel = qobject_cast<const Vector2 *>(imageIt.value().toQObject());
            if (!pixel) {
                raise(method, QJSValue::GenericError,
                      QStringLiteral("Error parsing GCP %1. Projection for image '%2' is not Vector2.")
                          .arg(gcpName, image));
                return false;
            }
            orientation.setMark(*gcp, *view, Eigen::Vector2d(pixel->x, pixel->y));
        }
    }
    return true;
}

} // namespace

QJSValue Project::newBundleValue()
{
    QJSEngine *engine = qjsEngine(this);
    const auto project = lock();
    return engine && project ? engine->newQObject(new JsBundle(project->imageSet()->bundle())) : QJSValue();
}

QJSValue Project::georeferenceWithTelemetry()
{
    return guarded(this, [&]() -> QJSValue {
        const auto project = lock();
        if (!project)
            return QJSValue();
        TelemetryOrientation orientation(project->imageSet());
        if (!orientation.orientateWithTelemetry(nullptr))
            return QJSValue();
        orientation.applyTelemetryOrientation();
        return newBundleValue();
    });
}

QJSValue Project::georeferenceWithGroundControlPoints(const QJSValue &ground_control_points,
                                                      const QJSValue &detections)
{
    return georeferenceWithGroundControlPoints(ground_control_points, detections, QJSValue());
}

QJSValue Project::georeferenceWithGroundControlPoints(const QJSValue &ground_control_points,
                                                      const QJSValue &detections, const QJSValue &options)
{
    return guarded(this, [&]() -> QJSValue {
        const auto project = lock();
        if (!project)
            return QJSValue();
        HolOrientation orientation(project->imageSet());
        const HolmvarenCRS projectCrs = *project->coordinateSystem();

        // Without a CRS the GCPs are local coordinates, taken as written.
        std::optional<HolmvarenCRS::Operation> operation;
        const QJSValue given =
            options.isObject() ? options.property(QStringLiteral("coordinateSystem")) : QJSValue();
        if (!given.isUndefined()) {
            HolmvarenCRS source;
            if (!crsOfValue(given, &source))
                return raiseError(QJSValue::TypeError,
                                  QStringLiteral("'coordinateSystem' is not a CoordinateReferenceSystem object or a number"));
            if (!source.isValid())
                return raiseError(QJSValue::GenericError,
                                  QStringLiteral("'coordinateSystem' did not provide a valid coordinate reference system"));
            if (!projectCrs.isValid())
                return raiseError(QJSValue::GenericError, QStringLiteral("Project coordinate system is not set"));
            operation = firstCrsOperation(source, projectCrs);
            if (!operation->isValid())
                return raiseError(QJSValue::GenericError,
                                  QStringLiteral("No coordinate operation from 'coordinateSystem' to the project "
                                                 "coordinate system"));
        }

        std::vector<Prior> priors;
        if (ground_control_points.isString()) {
            if (!readGcpFile(ground_control_points.toString(), projectCrs, operation, priors))
                return raiseError(QJSValue::GenericError, QStringLiteral("Error reading ground control file '%1'")
                                                              .arg(ground_control_points.toString()));
        } else if (ground_control_points.isObject()) {
            const PositionConverter convert =
                operation ? gcpPositionConverter(*operation, projectCrs) : PositionConverter();
            if (!readGcpObjects(this, ground_control_points, convert, priors))
                return QJSValue();
        } else {
            return raiseError(QJSValue::TypeError,
                              QStringLiteral("ground_control_points is neither a string nor an Object"));
        }
        orientation.setGroundControlPoints(priors, !operation);

        if (detections.isString()) {
            if (!orientation.importGcpObservations(detections.toString()))
                return raiseError(QJSValue::TypeError, QStringLiteral("Failed loading gcp image positions from file"));
        } else if (detections.isObject()) {
            if (!readDetectionObjects(this, detections, orientation))
                return QJSValue();
        } else {
            return raiseError(QJSValue::TypeError, QStringLiteral("detections is neither a string nor an Object"));
        }

        // Only a successful adjustment reaches the project.
        if (!orientation.adjustWithoutProgress())
            return QJSValue();
        orientation.apply();
        return newBundleValue();
    });
}

} // namespace Holmvaren::js
