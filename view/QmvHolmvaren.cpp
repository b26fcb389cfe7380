#include "view/QmvHolmvaren.h"

#include "app/services/AbstractEventLogger.h"
#include "app/services/HolOptions.h"
#include "model/HolmvarenProject.h"
#include "view/HolViewModel.h"
#include "view/QmvDrawing.h"
#include "view/QmvHolmvarenActions.h"
#include "view/QmvMessageBoxes.h"
#include "view/cad/Controller.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QStatusBar>

QmvHolmvaren::QmvHolmvaren(QWidget *parent)
    : QMainWindow(parent, Qt::WindowFlags())
    , csHandler(HolOptions::unitsHandler())
{
    QmvUtils::loadCursors(devicePixelRatioF());
    setObjectName(QStringLiteral("QmvHolmvaren"));
    setAcceptDrops(true);
    createActions();
    createMenus();
    statusBar()->showMessage(tr("ready"));
    newProject();
    refreshMenus();
    updateWindowTitle();
    startUpdateCheck();
    QMetaObject::invokeMethod(this, "initProject", Qt::QueuedConnection);
}

QmvHolmvaren::~QmvHolmvaren()
{
    // The views hold the controller and the models by reference: they go first.
    delete takeCentralWidget();
}

void QmvHolmvaren::startUpdateCheck()
{
    // The service's update check comes with the update dialog.
}

void QmvHolmvaren::updateWindowTitle()
{
    QString title = QStringLiteral("%1 (%2)").arg(QCoreApplication::applicationName(),
                                                  QCoreApplication::applicationVersion());
    if (project) {
        title = QStringLiteral("%1 - %2").arg(title, project->name());
        if (project->hasPath())
            title = QStringLiteral("%1 [%2]").arg(title, QDir::toNativeSeparators(project->path()));
    }
    setWindowTitle(title);
}

void QmvHolmvaren::closeEvent(QCloseEvent *event)
{
    bool mayClose = true;
    int answer = 2;
    guarded([&]() {
        answer = askToSaveChanges([&mayClose](std::optional<bool> result) { mayClose = result.value_or(false); });
    });
    if (answer == 2 || !mayClose)
        event->ignore();
}

void QmvHolmvaren::dragEnterEvent(QDragEnterEvent *event)
{
    const QMimeData *data = event->mimeData();
    if (!data->hasUrls())
        return;
    for (const QUrl &url : data->urls()) {
        if (url.isLocalFile() && QFileInfo(url.toLocalFile()).suffix() == QLatin1String("ply")) {
            event->accept();
            return;
        }
    }
}

void QmvHolmvaren::dropEvent(QDropEvent *event)
{
    QStringList paths;
    for (const QUrl &url : event->mimeData()->urls())
        paths << url.toLocalFile();
    if (!paths.isEmpty())
        SQLITEEventLogger::instance().logEvent(
            QStringLiteral("loadPointClouds"),
            {{QStringLiteral("count"), paths.size()}, {QStringLiteral("source"), QStringLiteral("dragDrop")}});
    guarded([&]() { loadPointClouds(paths); });
    event->accept();
}

void QmvHolmvaren::notYetAvailable(const QString &what)
{
    statusBar()->showMessage(tr("not_yet_available").arg(what));
}

void QmvHolmvaren::loadImages()
{
    QmvUtils::msgBoxInformation(this, QCoreApplication::applicationName(), tr("not_yet_available").arg(tr("load_images")));
}

void QmvHolmvaren::loadPointCloud()
{
    notYetAvailable(tr("point_cloud"));
}

void QmvHolmvaren::loadPointClouds(const QStringList &paths)
{
    if (!paths.isEmpty())
        notYetAvailable(tr("point_cloud"));
}

void QmvHolmvaren::openTransformPopup()
{
    notYetAvailable(tr("transform_project"));
}

void QmvHolmvaren::openCadItemTriangulationDialog()
{
    // The triangulation panel comes with the CAD panels.
}
