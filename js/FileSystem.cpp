#include "js/FileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace Holmvaren::js {

QStringList FileSystem::listdir(const QString &path, const QStringList &nameFilters)
{
    const QDir dir(path);
    if (!QFileInfo(path).isDir())
        return {};
    return dir.entryList(nameFilters, QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot,
                         QDir::Name | QDir::IgnoreCase);
}

QStringList FileSystem::listdir(const QString &path)
{
    return listdir(path, QStringList());
}

bool FileSystem::mkdir(const QString &path, bool recursive)
{
    if (recursive)
        return QDir().mkpath(path);
    if (exists(path) || islink(path))
        return false;
    return QDir().mkdir(path);
}

bool FileSystem::mkdir(const QString &path)
{
    return mkdir(path, false);
}

bool FileSystem::rmdir(const QString &path)
{
    return isdir(path) && QDir().rmdir(path);
}

bool FileSystem::isdir(const QString &path)
{
    return QFileInfo(path).isDir();
}

bool FileSystem::islink(const QString &path)
{
    return QFileInfo(path).isSymLink();
}

bool FileSystem::isfile(const QString &path)
{
    return QFileInfo(path).isFile();
}

bool FileSystem::exists(const QString &path)
{
    return QFileInfo::exists(path);
}

bool FileSystem::remove(const QString &path)
{
    return isfile(path) && QFile::remove(path);
}

bool FileSystem::link(const QString &target, const QString &linkPath)
{
    const QString absolute = QFileInfo(linkPath).absoluteFilePath();
    if (exists(absolute) || islink(absolute))
        return false;
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(absolute).constData()) == 0;
}

bool FileSystem::unlink(const QString &path)
{
    return islink(path) && QFile::remove(path);
}

bool FileSystem::rename(const QString &from, const QString &to)
{
    if (isdir(from)) {
        if (isdir(to) && !islink(to) && QDir(to).isEmpty(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot))
            QDir().rmdir(to);
        if (exists(to) || islink(to))
            return false;
        return QDir().rename(from, to);
    }
    if (isfile(from)) {
        if (exists(to) || islink(to))
            return false;
        return QFile::rename(from, to);
    }
    return false;
}

bool FileSystem::copy(const QString &from, const QString &to)
{
    if (!isfile(from) || exists(to) || islink(to))
        return false;
    return QFile::copy(from, to);
}

QVariant FileSystem::readfile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QVariant();
    QByteArray bytes = file.readAll();
    const int end = bytes.indexOf('\0');
    if (end >= 0)
        bytes.truncate(end);
    return QString::fromUtf8(bytes);
}

bool FileSystem::writefile(const QString &path, const QString &text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray bytes = text.toUtf8();
    return file.write(bytes) == bytes.size();
}

QString FileSystem::dirname(const QString &path)
{
    return QFileInfo(path).path();
}

QString FileSystem::basename(const QString &path)
{
    return QFileInfo(path).fileName();
}

QString FileSystem::join(const QStringList &parts)
{
    return QDir::toNativeSeparators(QDir::cleanPath(parts.join(QLatin1Char('/'))));
}

QString FileSystem::separator() const
{
    return QString(QDir::separator());
}

} // namespace Holmvaren::js
