#pragma once

#include <QChar>
#include <QString>

#include <string>

// Returns path relative to the process's current folder, in UTF-8.
std::string toRelativeStdPath(const QString &path);
// The same into out; returns true.
bool toRelativeStdPath(const QString &path, std::string &out);

// Creates the destination's folder with its parents and copies source there;
// returns false when the copy fails or the destination exists.
bool copyFileCreatingDirs(const QString &source, const QString &destination);

// Copies every file under source (hidden ones included) to the same relative
// path under destination, never overwriting; returns true when every copy
// succeeded. Failures are logged and the walk goes on.
bool migrateDirectory(const QString &source, const QString &destination);

// Returns name with each of \ / : * ? " < > | replaced by replacement.
QString sanitizeFileName(const QString &name, QChar replacement);
