#include "core/PathHelpers.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

std::string toRelativeStdPath(const QString &path)
{
    return QDir(QDir::currentPath()).relativeFilePath(path).toStdString();
}

bool toRelativeStdPath(const QString &path, std::string &out)
{
    out = toRelativeStdPath(path);
    return true;
}

bool copyFileCreatingDirs(const QString &source, const QString &destination)
{
    QDir().mkpath(QFileInfo(destination).absolutePath());
    return QFile::copy(source, destination);
}

bool migrateDirectory(const QString &source, const QString &destination)
{
    const QDir sourceDir(source);
    if (!sourceDir.exists())
        return false;
    if (!QDir().mkpath(destination))
        return false;

    // The list is taken first, so files copied meanwhile are never walked.
    QStringList files;
    QDirIterator it(source, QDir::Files | QDir::Readable | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();

    const QDir destinationDir(destination);
    bool ok = true;
    for (const QString &file : files) {
        const QString target = destinationDir.filePath(sourceDir.relativeFilePath(file));
        if (!copyFileCreatingDirs(file, target)) {
            qDebug() << "Failed to migrate file " << file;
            ok = false;
        }
    }
    return ok;
}

QString sanitizeFileName(const QString &name, QChar replacement)
{
    static const QString forbidden = QStringLiteral("\\/:*?\"<>|");
    QString result = name;
    for (QChar &c : result) {
        if (forbidden.contains(c))
            c = replacement;
    }
    return result;
}
