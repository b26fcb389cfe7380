#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace Holmvaren::js {

// The global fs of scripts: synchronous file-system services that never
// throw; a failure is a false, an empty list or undefined. Relative paths are
// taken from the working directory. Stateless; owned by the engine host.
class FileSystem : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString separator READ separator CONSTANT)

public:
    using QObject::QObject;

    // Names of the directories, files and links to either in path (no hidden
    // entries, dangling links or special files), matching any of the
    // case-insensitive wildcards when given, sorted ignoring case.
    Q_INVOKABLE QStringList listdir(const QString &path, const QStringList &nameFilters);
    Q_INVOKABLE QStringList listdir(const QString &path);
    // Without recursion the parent must exist and path must not.
    Q_INVOKABLE bool mkdir(const QString &path, bool recursive);
    Q_INVOKABLE bool mkdir(const QString &path);
    Q_INVOKABLE bool rmdir(const QString &path);
    Q_INVOKABLE bool isdir(const QString &path);
    Q_INVOKABLE bool islink(const QString &path);
    Q_INVOKABLE bool isfile(const QString &path);
    Q_INVOKABLE bool exists(const QString &path);
    Q_INVOKABLE bool remove(const QString &path);
    // Never overwrites; target is stored unchanged.
    Q_INVOKABLE bool link(const QString &target, const QString &linkPath);
    Q_INVOKABLE bool unlink(const QString &path);
    // Never overwrites, except that a directory may replace an empty one.
    Q_INVOKABLE bool rename(const QString &from, const QString &to);
    // Copies a file with its permissions; never overwrites.
    Q_INVOKABLE bool copy(const QString &from, const QString &to);
    // The file's UTF-8 text up to its first NUL byte; undefined when it cannot be read.
    Q_INVOKABLE QVariant readfile(const QString &path);
    Q_INVOKABLE bool writefile(const QString &path, const QString &text);
    Q_INVOKABLE QString dirname(const QString &path);
    Q_INVOKABLE QString basename(const QString &path);
    // The parts joined with "/" and cleaned ("." dropped, ".." applied).
    Q_INVOKABLE QString join(const QStringList &parts);

    QString separator() const;
};

} // namespace Holmvaren::js
