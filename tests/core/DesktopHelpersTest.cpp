#include "core/DesktopHelpers.h"
#include "tests/common/TestHelpers.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace korvenda::test;

namespace {

// Records every start; programs named in `failing` do not start.
class RecordingLauncher
{
public:
    explicit RecordingLauncher(QStringList failing = {})
    {
        QmvUtils::setDesktopLauncher([this, failing](const QString &program, const QStringList &arguments) {
            starts << (QStringList{program} + arguments);
            return !failing.contains(program);
        });
    }
    ~RecordingLauncher() { QmvUtils::setDesktopLauncher({}); }
    QList<QStringList> starts;
};

} // namespace

TEST(DesktopHelpers, ArgumentsThroughTheHook)
{
    TempDir dir;
    const QString file = dir.filePath(QStringLiteral("-report.pdf"));
    writeFile(file, QByteArray("%PDF"));
    {
        RecordingLauncher launcher;
        QmvUtils::openFolder(QDir(dir.path()));
        QmvUtils::showInFileManager(file);
        QmvUtils::showInFileManager(dir.path());
        EXPECT_TRUE(QmvUtils::openWithDesktop(file));
        EXPECT_FALSE(QmvUtils::openWithDesktop(dir.filePath(QStringLiteral("missing.pdf"))));
        EXPECT_FALSE(QmvUtils::openWithDesktop(dir.path()));
        EXPECT_EQ(launcher.starts, (QList<QStringList>{{"nautilus", dir.path()},
                                                       {"nautilus", "-s", file},
                                                       {"xdg-open", file}}));
    }
    {
        RecordingLauncher launcher({QStringLiteral("nautilus")});
        const QString before = QDir::currentPath();
        QDir::setCurrent(dir.path());
        QmvUtils::showInFileManager(QStringLiteral("-report.pdf"));
        QDir::setCurrent(before);
        EXPECT_EQ(launcher.starts, (QList<QStringList>{{"nautilus", "-s", file}, {"xdg-open", dir.path()}}))
            << "relative names go out absolute; without nautilus the folder opens with xdg-open";
    }
}
