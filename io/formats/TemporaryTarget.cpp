#include "io/formats/TemporaryTarget.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cstdio>

TemporaryTarget::TemporaryTarget(const QString &target)
{
    const QFileInfo info(target);
    QTemporaryFile file(info.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX.part").arg(info.fileName())));
    file.setAutoRemove(false);
    if (file.open())
        mPath = file.fileName();
}

TemporaryTarget::~TemporaryTarget()
{
    if (!mPath.isEmpty())
        QFile::remove(mPath);
}

bool TemporaryTarget::commit(const QString &target)
{
    if (std::rename(QFile::encodeName(mPath).constData(), QFile::encodeName(target).constData()) != 0)
        return false;
    mPath.clear();
    return true;
}
