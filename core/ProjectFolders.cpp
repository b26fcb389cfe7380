#include "core/ProjectFolders.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <stdexcept>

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

QString projectWorkingBasePath(const QDir &imageFolder, const QString &projectFile)
{
    if (!imageFolder.path().isEmpty() && imageFolder.isAbsolute())
        return imageFolder.path();
    const QFileInfo file(projectFile);
    if (!projectFile.isEmpty() && file.isAbsolute())
        return file.absolutePath();
    return QString();
}

ProjectWorkingBase::ProjectWorkingBase(const QDir &imageFolder, const QString &projectFile)
{
    const QString path = projectWorkingBasePath(imageFolder, projectFile);
    if (!path.isEmpty()) {
        mBase = QDir(path);
        return;
    }
    mScratch = std::make_shared<QTemporaryDir>(QDir(QDir::tempPath()).filePath(QStringLiteral("korvenda-work-XXXXXX")));
    if (!mScratch->isValid())
        throw std::runtime_error("Could not create a working folder in " + QDir::tempPath().toStdString());
    mBase = QDir(mScratch->path());
}

QDir ProjectWorkingBase::tempDir() const
{
    return projectTempDir(mBase);
}

QString ProjectWorkingBase::tempFilePath(const QString &name) const
{
    return projectTempFilePath(mBase, name);
}
