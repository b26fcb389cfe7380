#include "tools/synthetic/PresetFolder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>

namespace synthetic {

namespace {

// Identifies the generator build that rendered a folder.
QByteArray generatorStamp()
{
    const QFileInfo tool(QStringLiteral(KORVENDA_SYNTHETIC_SCENE));
    return QByteArray::number(tool.lastModified().toMSecsSinceEpoch()) + ' ' + QByteArray::number(tool.size());
}

bool fail(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return false;
}

} // namespace

QString presetFolder(const QString &preset, quint64 seed, QString *error)
{
    const QString cache = QStringLiteral(KORVENDA_SYNTHETIC_CACHE);
    if (!QDir().mkpath(cache)) {
        fail(error, QStringLiteral("cannot create ") + cache);
        return {};
    }
    const QString name = QStringLiteral("%1-%2").arg(preset).arg(seed);
    const QString folder = QDir(cache).filePath(name);
    QLockFile lock(folder + QStringLiteral(".lock"));
    lock.setStaleLockTime(0); // only a lock of a dead process is stale
    if (!lock.lock()) {
        fail(error, QStringLiteral("cannot lock ") + folder);
        return {};
    }
    const QString stampPath = QDir(folder).filePath(QStringLiteral(".complete"));
    const QByteArray stamp = generatorStamp();
    {
        QFile file(stampPath);
        if (file.open(QIODevice::ReadOnly) && file.readAll() == stamp)
            return folder;
    }
    const QString work = folder + QStringLiteral(".partial");
    QDir(work).removeRecursively();
    QDir(folder).removeRecursively();
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(KORVENDA_SYNTHETIC_SCENE),
                  {QStringLiteral("--preset"), preset, QStringLiteral("--seed"), QString::number(seed),
                   QStringLiteral("--threads"), QStringLiteral("2"), QStringLiteral("--out"), work});
    if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        fail(error, QStringLiteral("rendering %1 failed: %2").arg(name, QString::fromLocal8Bit(process.readAll())));
        return {};
    }
    QFile file(QDir(work).filePath(QStringLiteral(".complete")));
    if (!file.open(QIODevice::WriteOnly) || file.write(stamp) != stamp.size() || !file.flush()) {
        fail(error, QStringLiteral("cannot write the stamp of ") + name);
        return {};
    }
    file.close();
    if (!QDir().rename(work, folder)) {
        fail(error, QStringLiteral("cannot move ") + work);
        return {};
    }
    return folder;
}

} // namespace synthetic
