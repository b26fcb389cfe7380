#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class QSettings;

// Returns the resource paths of all catalogues (":/translations/*.qm"),
// sorted by file name.
QStringList translationFiles();

// Returns the catalogue's own translation of "language" (context HolmvarenApp),
// or the file's complete base name when it has none.
QString languageDisplayName(const QString &catalogPath);

// Returns one pair (catalogue path, display name) per catalogue, in the order
// of translationFiles(). Loads every catalogue on each call.
QList<QPair<QString, QString>> availableLanguages();

// Returns a stored "language" value with the catalogue names of older
// versions (i18n_gr, i18n_jp, i18n_cn) replaced by the current ones.
QString normalizedLanguage(const QString &language);

// Rewrites the "language" value of settings with normalizedLanguage(); writes
// only when the value changes. Returns whether it wrote.
bool normalizeLanguageSetting(QSettings &settings);
