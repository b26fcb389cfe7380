#include "app/Translations.h"

#include "tests/common/TestHelpers.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTranslator>

#include <gtest/gtest.h>

TEST(Translations, LanguageListHoldsEveryCatalogueWithItsDisplayName)
{
    const QList<QPair<QString, QString>> expected = {
        {"cs", "Čeština"},   {"de", "Deutsch"},     {"el", "Ελληνικά"}, {"en", "English"},
        {"es", "Español"},   {"fr", "Français"},    {"hr", "Hrvatski"}, {"hu", "Magyar"},
        {"it", "Italiano"},  {"ja", "日本語"},      {"ko", "한국어"},   {"nl", "Nederlandse"},
        {"pl", "Polski"},    {"pt", "Português"},   {"ro", "Română"},   {"ru", "P\u0443\u0441\u0441\u043a\u0438\u0439"},
        {"sk", "Slovenčina"}, {"sl", "Slovenščina"}, {"sr", "Srpski"},  {"tr", "Türkçe"},
        {"zh", "中文"}};
    const QList<QPair<QString, QString>> languages = availableLanguages();
    ASSERT_EQ(languages.size(), expected.size());
    for (int i = 0; i < languages.size(); ++i) {
        EXPECT_EQ(languages[i].first, QStringLiteral(":/translations/i18n_%1.qm").arg(expected[i].first));
        EXPECT_EQ(languages[i].second, expected[i].second) << expected[i].first.toStdString();
    }
    // The Russian name begins with the Latin capital P, as the catalogue has always had it.
    EXPECT_EQ(languages[15].second.at(0), QChar('P'));
}

TEST(Translations, CatalogueWithoutNameIsListedUnderItsBaseName)
{
    EXPECT_EQ(languageDisplayName(QStringLiteral("/nonexistent/i18n_xx.qm")), QStringLiteral("i18n_xx"));
}

TEST(Translations, ChosenCatalogueWinsAndEnglishFillsItsGaps)
{
    // The test program has installed the English catalogue, as the program does.
    QTranslator german;
    ASSERT_TRUE(german.load(QStringLiteral(":/translations/i18n_de.qm")));
    QCoreApplication::installTranslator(&german);
    EXPECT_EQ(QCoreApplication::translate("HolmvarenApp", "language"), QStringLiteral("Deutsch"));
    EXPECT_EQ(QCoreApplication::translate("HolmvarenApp", "error_occured"), QStringLiteral("An error occurred"));
    EXPECT_EQ(QCoreApplication::translate("HolmvarenApp", "no_such_key"), QStringLiteral("no_such_key"));
    QCoreApplication::removeTranslator(&german);
    EXPECT_EQ(QCoreApplication::translate("HolmvarenApp", "language"), QStringLiteral("English"));
}

TEST(Translations, OlderCatalogueNamesAreNormalized)
{
    const QList<QPair<QString, QString>> cases = {
        {":/translations/i18n_gr.qm", ":/translations/i18n_el.qm"},
        {":/translations/i18n_jp.qm", ":/translations/i18n_ja.qm"},
        {":/translations/i18n_cn.qm", ":/translations/i18n_zh.qm"},
        {":/translations/i18n_de.qm", ":/translations/i18n_de.qm"},
        {":/translations/I18N_GR.qm", ":/translations/I18N_GR.qm"},
        {"", ""}};
    for (const auto &[stored, normalized] : cases)
        EXPECT_EQ(normalizedLanguage(stored), normalized) << stored.toStdString();
}

TEST(Translations, NormalizationWritesOnlyChangedValues)
{
    korvenda::test::TempDir dir;
    QSettings settings(dir.filePath("settings.ini"), QSettings::IniFormat);

    EXPECT_FALSE(normalizeLanguageSetting(settings));
    EXPECT_FALSE(settings.contains("language"));

    settings.setValue("language", ":/translations/i18n_de.qm");
    EXPECT_FALSE(normalizeLanguageSetting(settings));

    settings.setValue("language", ":/translations/i18n_gr.qm");
    EXPECT_TRUE(normalizeLanguageSetting(settings));
    EXPECT_EQ(settings.value("language").toString(), QStringLiteral(":/translations/i18n_el.qm"));
    QTranslator greek;
    EXPECT_TRUE(greek.load(settings.value("language").toString()));
}
