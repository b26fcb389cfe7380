#include "app/SettingsMigration.h"

#include "tests/common/TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <gtest/gtest.h>

namespace {

void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(SettingsMigration, CopiesOnlyMissingKeys)
{
    korvenda::test::TempDir dir;
    QSettings older(dir.filePath("older.ini"), QSettings::IniFormat);
    older.setValue("language", ":/translations/i18n_de.qm");
    older.setValue("view/popups/Options/level", 3);
    QSettings current(dir.filePath("current.ini"), QSettings::IniFormat);
    current.setValue("language", ":/translations/i18n_fr.qm");

    copyMissingSettings(older, current);

    EXPECT_EQ(current.value("language").toString(), QStringLiteral(":/translations/i18n_fr.qm"));
    EXPECT_EQ(current.value("view/popups/Options/level").toInt(), 3);
    EXPECT_EQ(older.allKeys().size(), 2);
    EXPECT_EQ(older.value("language").toString(), QStringLiteral(":/translations/i18n_de.qm"));
}

TEST(SettingsMigration, CopiesFilesWithoutOverwriting)
{
    korvenda::test::TempDir dir;
    const QDir older(dir.filePath("older"));
    const QDir current(dir.filePath("current/data"));
    writeFile(older.filePath("event_log.db"), "log");
    writeFile(older.filePath("grids/.hidden"), "hidden");
    writeFile(older.filePath("grids/deep/grid.tif"), "grid");
    writeFile(older.filePath("kept.txt"), "older");
    writeFile(current.filePath("kept.txt"), "current");

    // The file that exists already counts as a failed copy.
    EXPECT_FALSE(copyMissingFiles(older, current));

    EXPECT_EQ(readFile(current.filePath("event_log.db")), QByteArray("log"));
    EXPECT_EQ(readFile(current.filePath("grids/.hidden")), QByteArray("hidden"));
    EXPECT_EQ(readFile(current.filePath("grids/deep/grid.tif")), QByteArray("grid"));
    EXPECT_EQ(readFile(current.filePath("kept.txt")), QByteArray("current"));
    EXPECT_EQ(readFile(older.filePath("kept.txt")), QByteArray("older"));

    EXPECT_TRUE(copyMissingFiles(older, QDir(dir.filePath("fresh"))));
}

TEST(SettingsMigration, MissingOlderFolderCopiesNothing)
{
    korvenda::test::TempDir dir;
    EXPECT_FALSE(copyMissingFiles(QDir(dir.filePath("absent")), QDir(dir.filePath("current"))));
    EXPECT_FALSE(QDir(dir.filePath("current")).exists());
}
