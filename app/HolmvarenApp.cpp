#include "app/HolmvarenApp.h"

#include "app/HolCommandLine.h"
#include "app/MessageHandler.h"
#include "app/ScriptProject.h"
#include "app/SettingsMigration.h"
#include "app/Translations.h"
#include "camera/CameraCalibrations.h"
#include "core/PathHelpers.h"
#include "crs/CrsUtils.h"
#include "crs/FbLoader.h"
#include "io/dxf/LegacyProjectDxf.h"
#include "js/Engine.h"
#include "model/HolmvarenProject.h"
#include "view/QmvHolmvaren.h"

#include <QMessageBox>
#include <QSettings>
#include <QStandardPaths>

namespace {

const QString kApplicationName = QStringLiteral("Korvenda");
const QString kApplicationVersion = QStringLiteral("4.2.1");
const QString kOrganizationName = QStringLiteral("Korvenda Ltd.");
const QString kOrganizationDomain = QStringLiteral("korvenda.com");
const QString kOlderOrganizationName = QStringLiteral("Kavrel nodos Ltd.");
const QString kEnglishCatalogue = QStringLiteral(":/translations/i18n_en.qm");

} // namespace

HolmvarenApp::HolmvarenApp(int &argc, char **argv)
    : QApplication(argc, argv)
{
    setApplicationName(kApplicationName);
    setApplicationVersion(kApplicationVersion);
    setOrganizationDomain(kOrganizationDomain);
    setOrganizationName(kOrganizationName);

    if (isFirstRun()) {
        migrateSettings();
        migrateDataFolder();
    }
    normalizeLanguage();
    installTranslators();
    registerLegacyProjectDxfReader();

    const HolCommandLine commandLine = HolCommandLine::parse(arguments());
    mScriptMode = commandLine.script;
    if (mScriptMode)
        startScriptMode();
    else
        startGui();
}

void HolmvarenApp::requestExit(int code)
{
    QMetaObject::invokeMethod(this, "exit", Qt::QueuedConnection, Q_ARG(int, code));
}

void HolmvarenApp::showErrorReport(const QString &message)
{
    auto *box = new QMessageBox(QMessageBox::Warning, tr("error_occured"), message, QMessageBox::Close);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->exec();
}

bool HolmvarenApp::scriptMode() const
{
    return mScriptMode;
}

void HolmvarenApp::exit(int code)
{
    QCoreApplication::exit(code);
}

bool HolmvarenApp::isFirstRun() const
{
    return QSettings().allKeys().isEmpty();
}

void HolmvarenApp::migrateSettings()
{
    const QSettings older(kOlderOrganizationName, kApplicationName);
    QSettings current;
    copyMissingSettings(older, current);
}

void HolmvarenApp::migrateDataFolder()
{
    const QString current = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    setOrganizationName(kOlderOrganizationName);
    setApplicationName(kApplicationName);
    const QString older = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    setOrganizationName(kOrganizationName);
    setApplicationName(kApplicationName);
    migrateDirectory(older, current);
}

void HolmvarenApp::normalizeLanguage()
{
    QSettings settings;
    normalizeLanguageSetting(settings);
}

void HolmvarenApp::installTranslators()
{
    if (englishTranslator.load(kEnglishCatalogue))
        installTranslator(&englishTranslator);
    const QString language = QSettings().value(QStringLiteral("language")).toString();
    if (!language.isEmpty())
        languageTranslator.load(language);
    installTranslator(&languageTranslator);
}

void HolmvarenApp::startScriptMode()
{
    initializeResources();
    requestExit(runScript());
}

void HolmvarenApp::initializeResources()
{
    loadBuiltinCameraCalibrations();
    crs::loadEpsgDatabase();
    CrsUtils::registerCrsDataFolders();
}

int HolmvarenApp::runScript()
{
    const HolCommandLine commandLine = HolCommandLine::parse(arguments());
    std::shared_ptr<HolmvarenProject> project;
    if (isProjectFileName(commandLine.projectPath))
        project = loadScriptProject(commandLine.projectPath);
    if (!project)
        project = HolmvarenProject::create();
    Holmvaren::js::Engine engine(project);
    return engine.run(commandLine.scriptPath) ? 0 : 1;
}

bool HolmvarenApp::displayMissing = false;

void HolmvarenApp::setDisplayMissing(bool missing)
{
    displayMissing = missing;
}

void HolmvarenApp::startGui()
{
    if (displayMissing) {
        printError(tr("no_display"));
        requestExit(1);
        return;
    }
    initializeResources();
    setQuitOnLastWindowClosed(true);
    // Deleted on close; closing the window ends the event loop.
    auto *window = new QmvHolmvaren;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->showMaximized();
}
