#include "core/ProjectFolders.h"

#include <QTemporaryDir>

QDir projectTempDir(const QDir &base)
{
    return QDir(base.filePath(QStringLiteral("Kvproject/temp")));
}

QString projectTempFilePath(const QDir &base, const QString &name)
{
    return projectTempDir(base).filePath(name);
}

std::unique_ptr<QTemporaryDir> projectTemporaryDir(const QDir &base, const QString &templateName)
{
    return std::make_unique<QTemporaryDir>(projectTempFilePath(base, templateName));
}

bool makeProjectTempDir(const QDir &base)
{
    return projectTempDir(base).mkpath(QStringLiteral("."));
}

QDir projectResultsDir(const QDir &base)
{
    return QDir(base.filePath(QStringLiteral("Kvproject/results")));
}

bool makeProjectResultsDir(const QDir &base)
{
    return projectResultsDir(base).mkpath(QStringLiteral("."));
}
