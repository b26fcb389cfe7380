#include "view/QmvHolmvaren.h"

#include "app/services/AbstractEventLogger.h"
#include "app/services/HolOptions.h"
#include "core/DesktopHelpers.h"
#include "model/HolmvarenImageSet.h"
#include "model/HolmvarenProject.h"
#include "view/QmvExtensionFilter.h"
#include "view/QmvFileDialogs.h"
#include "view/QmvMessageBoxes.h"
#include "view/QmvRecentProjects.h"
#include "view/QmvTaskRunner.h"
#include "view/popups/QmvImageSearch.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <stdexcept>

namespace {

const QString kCurrentSuffix = QStringLiteral("Kvp");
const QString kLegacySuffix = QStringLiteral("Kvproject");

bool isOfFormat(const QString &path, const QString &suffix)
{
    return QmvUtils::hasExtension(QFileInfo(path).fileName(), {suffix});
}

void logEvent(const char *name, const QVariantMap &data)
{
    SQLITEEventLogger::instance().logEvent(QString::fromLatin1(name), data);
}

// The body of the save tasks: announces the file and writes the project there.
bool writeProject(HolmvarenProject &project, const QString &path, HolOutStream *stream)
{
    emit stream->streamTitle(QCoreApplication::translate("QmvHolmvaren", "saving_project"));
    emit stream->streamOut(QFileInfo(path).fileName());
    emit stream->progressEnable(true);
    project.writeFile(path, &stream->approximator());
    return true;
}

} // namespace

QString QmvHolmvaren::temporaryDirectory()
{
    static QTemporaryDir folder(QStandardPaths::writableLocation(QStandardPaths::TempLocation) + QLatin1Char('/')
                                + QCoreApplication::applicationName() + QStringLiteral("-XXXXXX"));
    return folder.path();
}

// Only the GUI thread moves the current directory, and never while a task
// runs: tasks may resolve relative paths at any moment.
QString QmvHolmvaren::switchToTemporaryDirectory()
{
    const QString previous = QDir::currentPath();
    if (QmvUtils::runningTaskCount == 0)
        QDir::setCurrent(temporaryDirectory());
    return previous;
}

void QmvHolmvaren::setProject(std::shared_ptr<HolmvarenProject> loaded)
{
    if (loaded && loaded->thread() != thread())
        loaded->moveToThread(thread());
    project = std::move(loaded);
}

QString QmvHolmvaren::projectFileFilter(bool withAll) const
{
    return QmvExtensionFilter::filterString(withAll, {QmvExtensionFilter::format("korvenda_project_format_v2"),
                                                      QmvExtensionFilter::format("korvenda_project_format_v1")});
}

int QmvHolmvaren::askToSaveChanges(const SaveDone &done)
{
    if (!project)
        return 1;
    const QMessageBox::StandardButton answer = QmvUtils::msgBoxWarning(
        this, QCoreApplication::applicationName(), tr("save_changes").arg(project->name()),
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    if (answer == QMessageBox::Yes) {
        logEvent("saveProject", {{QStringLiteral("source"), QStringLiteral("exit")}});
        saveProjectInternal(done);
        return 0;
    }
    return answer == QMessageBox::No ? 1 : 2;
}

void QmvHolmvaren::newProject()
{
    const SaveDone done = [this](std::optional<bool> saved) {
        if (!saved.value_or(false))
            return;
        switchToTemporaryDirectory();
        setProject(HolmvarenProject::create());
        projectFromFile = false;
        setupProjectViews();
        refreshMenus();
        updateWindowTitle();
    };
    if (askToSaveChanges(done) == 1)
        done(true);
}

void QmvHolmvaren::loadProject()
{
    loadProject(QmvUtils::getOpenFileName(QStringLiteral("project"), this, tr("load_korvenda_project"),
                                          project->directory(), projectFileFilter(true)));
}

void QmvHolmvaren::loadProject(const QString &path)
{
    if (path.isEmpty())
        return;
    const SaveDone done = [this, path](std::optional<bool> saved) {
        if (saved.value_or(false))
            loadProjectInternal(path);
    };
    if (askToSaveChanges(done) == 1)
        done(true);
}

void QmvHolmvaren::saveProject()
{
    logEvent("saveProject", {{QStringLiteral("source"), QStringLiteral("menu")}});
    saveProjectInternal([](std::optional<bool>) {});
}

void QmvHolmvaren::saveAsProject()
{
    saveAsProjectInternal([](std::optional<bool>) {}, true);
}

void QmvHolmvaren::saveProjectInternal(const SaveDone &done)
{
    if (project->hasPath() && isOfFormat(project->path(), kCurrentSuffix))
        runSaveTask(project->path(), done, false);
    else
        saveAsProjectInternal(done, false);
}

void QmvHolmvaren::saveAsProjectInternal(const SaveDone &done, bool showFile)
{
    QString path;
    for (;;) {
        path = QmvUtils::getSaveFileName(
            QStringLiteral("project"), this, tr("save_project_as"), project->directory(), project->name(),
            projectFileFilter(false));
        if (path.isEmpty() || !isOfFormat(path, kLegacySuffix))
            break;
        if (QmvUtils::msgBoxWarning(this, tr("save_as_legacy_title"), tr("save_as_legacy_message"),
                                    QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Yes)
            == QMessageBox::Yes)
            break;
    }
    if (path.isEmpty()) {
        done(false);
        return;
    }
    logEvent("saveAsProject", {});
    runSaveTask(path, done, showFile);
}

// The task only writes; the project takes the path and name, and the path
// heads the recent projects, once the write succeeded.
void QmvHolmvaren::runSaveTask(const QString &path, const SaveDone &done, bool showFile)
{
    const std::shared_ptr<HolmvarenProject> saved = project;
    QmvUtils::runAsyncTaskWithCallback<bool>(
        true,
        [saved, path](HolOutStream *stream) { return writeProject(*saved, path, stream); },
        [this, saved, path, done, showFile](std::optional<bool> result) {
            if (result.value_or(false)) {
                saved->setPath(path);
                saved->setName(QFileInfo(path).completeBaseName());
                QmvUtils::addRecentProject(path);
                if (showFile)
                    QmvUtils::showInFileManager(path);
                updateWindowTitle();
            }
            done(result);
        },
        this);
}

void QmvHolmvaren::autosave()
{
    if (!HolOptions::instance().autosave)
        return;
    const QString folder = project->directory();
    // A project with neither a file nor images has no working folder: nothing to write next to.
    if (folder.isEmpty())
        return;
    const QString target = folder + QStringLiteral("/autosave.Kvp");
    const std::shared_ptr<HolmvarenProject> saved = project;
    QmvUtils::invokeLongRunningTask<bool>(
        true,
        [saved, target](HolOutStream *stream) { return writeProject(*saved, target, stream); },
        this);
}

bool QmvHolmvaren::loadProjectInternal()
{
    return loadProjectInternal(QmvUtils::getOpenFileName(QStringLiteral("project"), this,
                                                         tr("load_korvenda_project"), project->directory(),
                                                         projectFileFilter(true)));
}

bool QmvHolmvaren::loadProjectInternal(const QString &given)
{
    if (given.isEmpty())
        return false;
    // Absolute before the switch below: the task must read the file meant.
    const QString path = QFileInfo(given).absoluteFilePath();
    const QString previous = switchToTemporaryDirectory();
    QThread *guiThread = thread();
    const std::optional<std::shared_ptr<HolmvarenProject>> loaded =
        QmvUtils::runAsyncTask<std::shared_ptr<HolmvarenProject>>(
            true,
            [path, guiThread](HolOutStream *stream) {
                emit stream->streamTitle(tr("loading_korvenda_project"));
                emit stream->streamOut(QFileInfo(path).fileName());
                if (!isOfFormat(path, kLegacySuffix))
                    emit stream->progressEnable(true);
                std::shared_ptr<HolmvarenProject> result = HolmvarenProject::load(path, &stream->approximator());
                if (!result)
                    throw std::runtime_error("Unknown file extension");
                result->moveToThread(guiThread);
                return result;
            },
            this);
    if (!loaded) {
        if (QmvUtils::runningTaskCount == 0)
            QDir::setCurrent(previous);
    } else {
        setProject(*loaded);
        installLoadedProject(path);
    }
    if (!project->imageSet()->hasAllImageInfo()) {
        const std::shared_ptr<HolmvarenProject> reading = project;
        QmvUtils::invokeLongRunningTask<bool>(
            true,
            [reading](HolOutStream *stream) {
                emit stream->streamTitle(tr("loading_image_metadata"));
                emit stream->progressEnable(true);
                reading->imageSet()->readImageMetadata(stream->approximator());
                return true;
            },
            this);
    }
    return true;
}

void QmvHolmvaren::installLoadedProject(const QString &path)
{
    QmvUtils::addRecentProject(path);
    searchMissingImages();
    for (QDockWidget *dock : findChildren<QDockWidget *>()) {
        const Qt::DockWidgetArea area = dockWidgetArea(dock);
        QSize &size = dockAreaSizes.insert(area, dockAreaSizes.value(area, QSize(-1, -1))).value();
        size = size.expandedTo(dock->geometry().size());
        removeDockWidget(dock);
        delete dock;
    }
    projectFromFile = true;
    setupProjectViews();
    refreshMenus();
    updateWindowTitle();
}

// An emptied dock area forgets its size (a spacer docked and undocked at once
// does not keep it): the next dock widget docked there is sized to the
// recorded width (left, right) or height (top, bottom) once it is laid out.
bool QmvHolmvaren::event(QEvent *event)
{
    if (event->type() == QEvent::ChildPolished) {
        if (auto *dock = qobject_cast<QDockWidget *>(static_cast<QChildEvent *>(event)->child())) {
            QTimer::singleShot(0, this, [this, docked = QPointer<QDockWidget>(dock)]() {
                if (!docked || docked->isFloating())
                    return;
                const Qt::DockWidgetArea area = dockWidgetArea(docked);
                const QSize size = dockAreaSizes.value(area, QSize(-1, -1));
                const bool across = area == Qt::LeftDockWidgetArea || area == Qt::RightDockWidgetArea;
                const int extent = across ? size.width() : size.height();
                if (extent > 0)
                    resizeDocks({docked}, {extent}, across ? Qt::Horizontal : Qt::Vertical);
            });
        }
    }
    return QMainWindow::event(event);
}

void QmvHolmvaren::searchMissingImages()
{
    const std::shared_ptr<HolmvarenImageSet> &imageSet = project->imageSet();
    auto missing = project->missingImages();
    while (!missing.empty()) {
        QStringList paths;
        for (const auto &entry : missing)
            paths << entry.second;
        QmvImageSearch search(paths, imageSet->imageFileNames().size(), this);
        if (search.exec() != QDialog::Accepted)
            break;
        const QString start =
            project->hasPath() ? QFileInfo(project->path()).absolutePath() : QDir::homePath();
        const QString folder = QmvUtils::getOpenDir(QStringLiteral("project"), this,
                                                    tr("missing_images_select_folder"), start,
                                                    QFileDialog::ShowDirsOnly);
        // A cancelled folder dialog gives no folder: the search asks again, "Ignore" is the way out.
        // Only the image set moves: orthophoto tile folders keep naming their own images.
        if (!folder.isEmpty())
            imageSet->setDirectory(QDir(QFileInfo(folder).absoluteFilePath()));
        missing = project->missingImages();
    }
    std::vector<HolmvarenImageSet::Id> ids;
    for (const auto &entry : missing)
        ids.push_back(entry.first);
    imageSet->setImagesEnabled(ids, false);
}

bool QmvHolmvaren::initProject()
{
    return initProject(QCoreApplication::arguments());
}

bool QmvHolmvaren::initProject(const QStringList &arguments)
{
    bool load = false;
    guarded([this, &load, &arguments]() {
        QCommandLineParser parser;
        parser.addVersionOption();
        parser.parse(arguments);
        const QString type = QSysInfo::productType();
        const QString version = QSysInfo::productVersion();
        for (const QString &argument : parser.positionalArguments()) {
            const QString name = QFileInfo(argument).fileName();
            if ((isOfFormat(name, kLegacySuffix) || isOfFormat(name, kCurrentSuffix))
                && loadProjectInternal(argument)) {
                load = true;
                break;
            }
        }
        logEvent("startup", {{QStringLiteral("load"), load},
                             {QStringLiteral("version"), QStringLiteral("4.2.1")},
                             {QStringLiteral("platform"), type},
                             {QStringLiteral("platform_version"), version}});
    });
    return load;
}
