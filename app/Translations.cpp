#include "app/Translations.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QTranslator>

namespace {

const QString kTranslationsFolder = QStringLiteral(":/translations");
const QString kLanguageKey = QStringLiteral("language");

} // namespace

QStringList translationFiles()
{
    const QDir folder(kTranslationsFolder);
    QStringList paths;
    for (const QString &name : folder.entryList({QStringLiteral("*.qm")}, QDir::Files, QDir::Name))
        paths.append(folder.filePath(name));
    return paths;
}

QString languageDisplayName(const QString &catalogPath)
{
    QTranslator translator;
    if (translator.load(catalogPath)) {
        const QString name = translator.translate("HolmvarenApp", "language");
        if (!name.isNull())
            return name;
    }
    qWarning().noquote() << QStringLiteral("Language name not found for file: ") + catalogPath;
    return QFileInfo(catalogPath).completeBaseName();
}

QList<QPair<QString, QString>> availableLanguages()
{
    QList<QPair<QString, QString>> languages;
    for (const QString &path : translationFiles())
        languages.append({path, languageDisplayName(path)});
    return languages;
}

QString normalizedLanguage(const QString &language)
{
    QString result = language;
    result.replace(QStringLiteral("i18n_gr"), QStringLiteral("i18n_el"));
    result.replace(QStringLiteral("i18n_jp"), QStringLiteral("i18n_ja"));
    result.replace(QStringLiteral("i18n_cn"), QStringLiteral("i18n_zh"));
    return result;
}

bool normalizeLanguageSetting(QSettings &settings)
{
    const QString stored = settings.value(kLanguageKey).toString();
    const QString normalized = normalizedLanguage(stored);
    if (normalized == stored)
        return false;
    settings.setValue(kLanguageKey, normalized);
    return true;
}
