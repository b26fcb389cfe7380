#include "app/SettingsMigration.h"

#include "tests/common/TestHelpers.h"

#include <QSettings>

#include <gtest/gtest.h>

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
