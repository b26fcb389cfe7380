#pragma once

#include <QDir>
#include <QString>

#include <memory>

class QTemporaryDir;

// A project's working folders below its image folder (the base): "Kvproject/temp"
// for intermediate data and "Kvproject/results" for exports. Only the make
// functions create anything.

// Returns the folder "Kvproject/temp" of the base.
QDir projectTempDir(const QDir &base);
// Returns the path of name inside the temporary folder.
QString projectTempFilePath(const QDir &base, const QString &name);
// Returns a new, uniquely named folder inside the temporary folder, made from
// the template under Qt's rules (check isValid()); removed with the object.
std::unique_ptr<QTemporaryDir> projectTemporaryDir(const QDir &base, const QString &templateName);
// Creates the temporary folder with all missing parents; false on failure.
bool makeProjectTempDir(const QDir &base);
// Returns the folder "Kvproject/results" of the base.
QDir projectResultsDir(const QDir &base);
// Creates the results folder with all missing parents; false on failure.
bool makeProjectResultsDir(const QDir &base);

// The folder below which a project keeps its working folders: the image
// folder when it is absolute, else the folder of the project file when its
// path is absolute; empty when neither. Never the process's current directory.
QString projectWorkingBasePath(const QDir &imageFolder, const QString &projectFile = QString());

// A job's hold on the project's working base: projectWorkingBasePath, else a
// private folder made in the system's temporary folder on construction and
// removed with the last copy of the object. Copies share the private folder.
class ProjectWorkingBase
{
public:
    // Throws std::runtime_error "Could not create a working folder in <tmp>"
    // when the private folder is needed and cannot be made.
    explicit ProjectWorkingBase(const QDir &imageFolder, const QString &projectFile = QString());

    // Always absolute.
    const QDir &base() const { return mBase; }
    // True when the base is the private folder.
    bool isPrivate() const { return mScratch != nullptr; }
    // projectTempDir and projectTempFilePath of the base.
    QDir tempDir() const;
    QString tempFilePath(const QString &name) const;

private:
    std::shared_ptr<QTemporaryDir> mScratch;
    QDir mBase;
};
