#include "js/Project.h"

#include "crs/HolmvarenCRS.h"
#include "crs/HolmvarenCRSOperation.h"
#include "io/import/DsvImporter.h"
#include "io/import/ExifTelemetryImporter.h"
#include "io/import/GenericTelemetryImporter.h"
#include "js/ScriptCrs.h"
#include "js/ScriptEnums.h"
#include "js/ScriptErrors.h"
#include "js/ScriptProgress.h"
#include "model/HolmvarenImageSet.h"
#include "model/HolmvarenProject.h"

#include <QMetaEnum>
#include <QVariant>
#include <QVariantList>

namespace Holmvaren::js {

namespace {

// The CRS of the option "coordinateSystem": a CoordinateReferenceSystem, or
// a number taken as an EPSG code; geographic WGS 84 when absent. Any other
// value gives an invalid CRS.
HolmvarenCRS telemetryCrs(const QJSValue &options)
{
    const QJSValue given =
        options.isObject() ? options.property(QStringLiteral("coordinateSystem")) : QJSValue();
    if (given.isUndefined())
        return HolmvarenCRS::fromAuthorityCode(QStringLiteral("EPSG"), QStringLiteral("4326"));
    HolmvarenCRS crs;
    crsOfValue(given, &crs);
    return crs;
}

// Whether the Custom options have the types the importer needs: an object
// with "path" and "delimiter" texts, "columns" an object and, when present,
// "consecutiveDelimitersAsOne" a boolean.
bool customOptionsUsable(const QJSValue &options)
{
    if (!options.isObject())
        return false;
    const QString consecutive = QStringLiteral("consecutiveDelimitersAsOne");
    return options.property(QStringLiteral("path")).isString()
           && options.property(QStringLiteral("delimiter")).isString()
           && options.property(QStringLiteral("columns")).isObject()
           && (!options.hasProperty(consecutive) || options.property(consecutive).isBool());
}

// The column types of "columns": empty unless it is a non-empty array whose
// every element is a value of TelemetryColumnType.
QVariantList columnTypes(const QJSValue &columns)
{
    if (!columns.isArray())
        return {};
    const QMetaEnum types = QMetaEnum::fromType<GenericTelemetryImporter::TelemetryColumnType>();
    QVariantList result;
    for (const QVariant &element : columns.toVariant().toList()) {
        bool isInteger = false;
        const int value = element.toInt(&isInteger);
        if (!isInteger || !types.valueToKey(value))
            return {};
        result.append(QVariant::fromValue(static_cast<GenericTelemetryImporter::TelemetryColumnType>(value)));
    }
    return result;
}

} // namespace

int Project::loadTelemetry(int format)
{
    return loadTelemetry(format, QJSValue());
}

int Project::loadTelemetry(int format, const QJSValue &options)
{
    return guarded(this, [&]() -> int {
        const auto project = lock();
        if (!project)
            return 0;
        const HolmvarenCRS source = telemetryCrs(options);
        if (!source.isValid()) {
            raiseError(QJSValue::GenericError,
                       QStringLiteral("'coordinateSystem' did not provide a valid coordinate reference system"));
            return 0;
        }
        const HolmvarenCRS target = *project->coordinateSystem();
        if (!target.isValid()) {
            raiseError(QJSValue::GenericError, QStringLiteral("Project coordinate system is not set"));
            return 0;
        }
        HolmvarenImageSet *imageSet = project->imageSet().get();

        if (format == static_cast<int>(TelemetryFormat::Exif)) {
            ExifTelemetryImporter importer(imageSet);
            importer.setFixedOperationSettings(firstCrsOperation(source, target), target);
            ScriptProgress progress;
            return importer.import(progress.proxy, nullptr);
        }
        if (format != static_cast<int>(TelemetryFormat::Custom) || !customOptionsUsable(options))
            return DsvImporter::Error;

        GenericTelemetryImporter importer(imageSet);
        importer.setFileName(options.property(QStringLiteral("path")).toString());
        importer.setTextDelimiter(options.property(QStringLiteral("delimiter")).toString());
        const QString consecutive = QStringLiteral("consecutiveDelimitersAsOne");
        if (options.hasProperty(consecutive))
            importer.setConsecutiveDelimitersAsOne(options.property(consecutive).toBool());
        importer.setFixedOperationSettings(firstCrsOperation(source, target), target);
        const QVariantList types = columnTypes(options.property(QStringLiteral("columns")));
        if (types.isEmpty()) {
            raiseError(QJSValue::TypeError, QStringLiteral("'columns' is not an Array of ColumnTypes"));
            return 0;
        }
        for (int column = 0; column < types.size(); ++column)
            importer.setColumnType(column, types.at(column));
        return runImporter(importer, nullptr);
    });
}

} // namespace Holmvaren::js
