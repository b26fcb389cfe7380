#include "js/Project.h"

#include "crs/HolmvarenCRS.h"
#include "js/CoordinateReferenceSystem.h"
#include "js/DigitalSurfaceModel.h"
#include "js/ImageData.h"
#include "js/PointCloud.h"
#include "js/ScriptErrors.h"
#include "js/TelemetryData.h"
#include "model/HolmvarenProject.h"

#include <QCoreApplication>
#include <QDir>
#include <QJSEngine>

#include <cmath>

namespace Holmvaren::js {

Project::Project(const std::shared_ptr<HolmvarenProject> &project, QObject *parent)
    : QObject(parent)
    , RawObject<HolmvarenProject>(this, project)
    , mCoordinateHandler(CsHandler::defaultHandler())
{
    // Slots taking wrappers by pointer need their types known to the engine.
    qRegisterMetaType<PointCloud *>();
    qRegisterMetaType<DigitalSurfaceModel *>();
    connect(project.get(), &HolmvarenProject::projectionChanged, this, &Project::refreshCoordinateHandler);
    connectImageSet();
    connectDataObjects();
    setAlignmentRunner({});
    refreshCoordinateHandler();
    refreshImages();
    refreshPointClouds();
    refreshDigitalSurfaceModels();
    refreshMeshes();
    refreshOrthophotos();
    refreshProfiles();
    refreshContours();
    refreshVolumes();
}

Project::~Project() = default;

QJSValue Project::raiseError(QJSValue::ErrorType type, const QString &message)
{
    return raise(this, type, message);
}

QJSValue Project::getImages()
{
    QJSEngine *engine = qjsEngine(this);
    if (!engine)
        return QJSValue();
    QList<QObject *> records;
    for (const auto &entry : mImages)
        records.append(entry.second);
    return toScriptArray(*engine, records);
}

QJSValue Project::getImage(int id)
{
    QJSEngine *engine = qjsEngine(this);
    const auto found = mImages.find(static_cast<std::uint64_t>(id));
    if (id < 0 || !engine || found == mImages.end())
        return QJSValue();
    return engine->newQObject(found->second);
}

QJSValue Project::getTelemetry()
{
    QJSEngine *engine = qjsEngine(this);
    if (!engine)
        return QJSValue();
    QList<QObject *> records;
    for (const auto &entry : mTelemetry)
        records.append(entry.second);
    return toScriptArray(*engine, records);
}

QJSValue Project::getTelemetry(int id)
{
    QJSEngine *engine = qjsEngine(this);
    const auto found = mTelemetry.find(static_cast<std::uint64_t>(id));
    if (id < 0 || !engine || found == mTelemetry.end())
        return QJSValue();
    return engine->newQObject(found->second);
}

QJSValue Project::getWorkingDirectory()
{
    const QString current = QDir::currentPath();
    if (QDir(current) == QDir(QCoreApplication::applicationDirPath()))
        return QJSValue();
    return QJSValue(current);
}

QJSValue Project::getProjectPath()
{
    const auto project = lock();
    if (!project || project->path().isNull())
        return QJSValue();
    return QJSValue(project->path());
}

QJSValue Project::getCoordinateSystem()
{
    QJSEngine *engine = qjsEngine(this);
    const auto project = lock();
    if (!engine || !project)
        return QJSValue();
    return engine->newQObject(new CoordinateReferenceSystem(*project->coordinateSystem()));
}

void Project::setCoordinateSystem(const QJSValue &crs)
{
    guarded(this, [&] {
        const auto project = lock();
        if (!project)
            return;
        std::unique_ptr<CoordinateReferenceSystem> byCode;
        const CoordinateReferenceSystem *chosen = nullptr;
        if (crs.isNumber()) {
            const double number = crs.toNumber();
            if (!std::isfinite(number) || number != std::floor(number) || number < 0 || number > 2147483647.0) {
                raiseError(QJSValue::RangeError, QStringLiteral("'epsg_code' is not a valid code"));
                return;
            }
            const int code = static_cast<int>(number);
            byCode = std::make_unique<CoordinateReferenceSystem>(QStringLiteral("EPSG"), QString::number(code));
            if (!byCode->isValid()) {
                raiseError(QJSValue::GenericError,
                           QStringLiteral("Could not find coordinate reference system with code: %1").arg(code));
                return;
            }
            chosen = byCode.get();
        } else {
            chosen = qobject_cast<CoordinateReferenceSystem *>(crs.toQObject());
        }
        if (!chosen || !chosen->isValid()) {
            raiseError(QJSValue::TypeError, QStringLiteral("Undefined coordinate reference system"));
            return;
        }
        if (!chosen->crs().isProjected()) {
            raiseError(QJSValue::GenericError, QStringLiteral("Coordinate reference system is not projected type"));
            return;
        }
        if (project->coordinateSystem()->isValid()) {
            raiseError(QJSValue::GenericError, QStringLiteral("Project coordinate system already set"));
            return;
        }
        project->setCoordinateSystem(chosen->crs());
    });
}

void Project::refreshCoordinateHandler()
{
    const auto project = lock();
    if (!project)
        return;
    mCoordinateHandler = CsHandler(*project->coordinateSystem(), CsHandler::defaultHandler());
}

} // namespace Holmvaren::js
