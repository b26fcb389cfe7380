#include "js/Engine.h"

#include "core/SuspendInhibitor.h"
#include "io/import/DsvImporter.h"
#include "io/import/GenericTelemetryImporter.h"
#include "js/FileSystem.h"
#include "js/InputOutput.h"
#include "js/ObjectFactory.h"
#include "js/ScriptEnums.h"
#include "model/HolDsmCalculation.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QMetaEnum>

namespace Holmvaren::js {

namespace {

const char *const kPrelude[] = {
    "function Vector3(x, y, z) { return __factory.createNewVector3(x, y, z) }",
    "function Vector2(x, y) { return __factory.createNewVector2(x, y) }",
    "function Polygon(vertices) { return __factory.createNewPolygon(vertices) }",
    "function GroundControlPoint(position, control) { return __factory.createGroundControlPoint(position, control) }",
    "function CoordinateReferenceSystem() { return __factory.createCoordinateReferenceSystem(...arguments) }",
    "CoordinateReferenceSystem.Compound = function(horizontal, vertical) { return "
    "__factory.createCompoundCoordinateReferenceSystem(horizontal, vertical) }",
    "function importCameraParameters(path) { return __factory.importCameraParameters(path) }",
    "var PointCloud = {}; PointCloud.merge = function(pointClouds) { return project.mergePointClouds(pointClouds) }",
};

// Appended to a script so that running to its end yields undefined, and any
// other result is a value the script threw.
const QString kCompletionMarker = QStringLiteral("\n;void 0");

} // namespace

Engine::Engine(const std::shared_ptr<HolmvarenProject> &project, QObject *parent)
    : Engine(project, QCoreApplication::arguments(), parent)
{
}

Engine::Engine(const std::shared_ptr<HolmvarenProject> &project, const QStringList &commandLine,
               QObject *parent)
    : QObject(parent)
    , mEngine(this)
    , mProject(project, &mEngine)
{
    mEngine.installExtensions(QJSEngine::ConsoleExtension);
    registerEnumerations();
    mEngine.globalObject().setProperty(QStringLiteral("__factory"), mEngine.newQObject(new ObjectFactory));
    evaluatePrelude();
    publishObjects(commandLine);
}

Engine::~Engine() = default;

void Engine::registerEnumerations()
{
    const QMetaEnum enumerations[] = {
        QMetaEnum::fromType<TelemetryFormat>(),
        QMetaEnum::fromType<DsvImporter::ImportStatus>(),
        QMetaEnum::fromType<GenericTelemetryImporter::TelemetryColumnType>(),
        QMetaEnum::fromType<BundleAdjustmentMode>(),
        QMetaEnum::fromType<ReconstructionLevel>(),     QMetaEnum::fromType<MeshReconstructionLevel>(),
        QMetaEnum::fromType<TextureResolutionLevel>(), QMetaEnum::fromType<FeaturesLevel>(),
        QMetaEnum::fromType<Device>(),                  QMetaEnum::fromType<PairSelection>(),
        QMetaEnum::fromType<HolDsmCalculation::FillHoleMode>(),
    };
    for (const QMetaEnum &enumeration : enumerations)
        evaluate(enumerationProgram(enumeration));
}

void Engine::evaluatePrelude()
{
    for (const char *program : kPrelude)
        mEngine.evaluate(QString::fromLatin1(program), QString(), 1);
}

void Engine::publishObjects(const QStringList &commandLine)
{
    QJSValue global = mEngine.globalObject();
    global.setProperty(QStringLiteral("project"), mEngine.newQObject(&mProject));
    global.setProperty(QStringLiteral("global"), global);
    global.setProperty(QStringLiteral("fs"), mEngine.newQObject(new FileSystem(this)));
    global.setProperty(QStringLiteral("io"), mEngine.newQObject(new InputOutput(this)));

    const QStringList arguments = scriptArguments(commandLine);
    QJSValue argv = mEngine.newArray(static_cast<uint>(arguments.size() + 1));
    for (int i = 0; i < arguments.size(); ++i)
        argv.setProperty(static_cast<quint32>(i + 1), arguments.at(i));
    global.setProperty(QStringLiteral("argv"), argv);
}

QStringList Engine::scriptArguments(const QStringList &commandLine)
{
    const int separator = commandLine.indexOf(QStringLiteral("--"));
    return separator < 0 ? QStringList() : commandLine.mid(separator + 1);
}

bool Engine::run(const QString &scriptPath)
{
    const SysUtils::SuspendInhibitor inhibitor;
    QFile file(scriptPath);
    if (!file.open(QIODevice::ReadOnly)) {
        qCritical().noquote() << tr("script_read_error").arg(scriptPath);
        return false;
    }
    const QString program = QString::fromUtf8(file.readAll());
    file.close();

    mEngine.globalObject().property(QStringLiteral("argv")).setProperty(0, scriptPath);
    return !reportUncaught(mEngine.evaluate(program + kCompletionMarker, scriptPath, 1));
}

void Engine::evaluate(const QString &program)
{
    const QJSValue result = mEngine.evaluate(program, QString(), 1);
    if (result.isError())
        reportUncaught(result);
}

bool Engine::reportUncaught(const QJSValue &result)
{
    if (result.isUndefined())
        return false;
    if (result.isError())
        qCritical().noquote() << QStringLiteral("Uncaught exception at line %1: %2")
                                     .arg(result.property(QStringLiteral("lineNumber")).toInt())
                                     .arg(result.toString());
    else
        qCritical().noquote() << QStringLiteral("Uncaught exception: %1").arg(result.toString());
    return true;
}

} // namespace Holmvaren::js
