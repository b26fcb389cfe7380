#include "core/DesktopHelpers.h"

#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>

namespace QmvUtils {

namespace {

QMutex launcherMutex;
DesktopLauncher customLauncher;

bool launch(const QString &program, const QStringList &arguments)
{
    DesktopLauncher launcher;
    {
        QMutexLocker lock(&launcherMutex);
        launcher = customLauncher;
    }
    if (launcher)
        return launcher(program, arguments);
    return QProcess::startDetached(program, arguments);
}

const QString kFileManager = QStringLiteral("nautilus");
const QString kOpener = QStringLiteral("xdg-open");

} // namespace

void setDesktopLauncher(DesktopLauncher launcher)
{
    QMutexLocker lock(&launcherMutex);
    customLauncher = std::move(launcher);
}

void openFolder(const QDir &folder)
{
    const QString path = folder.absolutePath();
    if (!launch(kFileManager, {path}))
        launch(kOpener, {path});
}

void showInFileManager(const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return;
    if (!launch(kFileManager, {QStringLiteral("-s"), info.absoluteFilePath()}))
        launch(kOpener, {info.absolutePath()});
}

bool openWithDesktop(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() || info.isDir())
        return false;
    launch(kOpener, {info.absoluteFilePath()});
    return true;
}

} // namespace QmvUtils
