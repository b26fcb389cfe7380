#include "app/SettingsMigration.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

void copyMissingSettings(const QSettings &older, QSettings &current)
{
    for (const QString &key : older.allKeys()) {
        if (!current.contains(key))
            current.setValue(key, older.value(key));
    }
}

bool copyMissingFiles(const QDir &older, const QDir &current)
{
    if (!older.exists() || !current.mkpath(QStringLiteral(".")))
        return false;
    bool allCopied = true;
    QDirIterator files(older.path(), QDir::Files | QDir::Readable | QDir::Hidden,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString source = files.next();
        const QString target = current.filePath(older.relativeFilePath(source));
        const bool copied = QDir().mkpath(QFileInfo(target).path()) && QFile::copy(source, target);
        if (!copied) {
            qDebug().noquote() << QStringLiteral("Failed to migrate file ") + source;
            allCopied = false;
        }
    }
    return allCopied;
}
