#pragma once

#include <QDir>
#include <QString>
#include <QStringList>

#include <functional>

// The desktop's file manager and default applications, started detached.
// Paths are handed over absolute, so a name starting with "-" is never read
// as an option. Start failures of the fallback are not reported.
namespace QmvUtils {

// Starts program with arguments detached; returns whether it started.
using DesktopLauncher = std::function<bool(const QString &program, const QStringList &arguments)>;
// Replaces the launcher (tests); an empty one restores QProcess::startDetached.
void setDesktopLauncher(DesktopLauncher launcher);

// Opens folder in "nautilus", else with "xdg-open".
void openFolder(const QDir &folder);
// Shows a file selected in "nautilus -s", else opens its folder with
// "xdg-open"; does nothing for a folder.
void showInFileManager(const QString &path);
// Opens an existing file with "xdg-open"; false (nothing started) for a
// folder or a missing file.
bool openWithDesktop(const QString &path);

} // namespace QmvUtils
