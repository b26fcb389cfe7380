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
