#include "io/formats/PieceFileName.h"

#include <QDir>
#include <QFileInfo>

QString pieceFileName(const QString &fileName, int number, bool completeSuffix)
{
    const QFileInfo info(fileName);
    const QString suffix = completeSuffix ? info.completeSuffix() : info.suffix();
    return QDir(info.absolutePath())
        .absoluteFilePath(QStringLiteral("%1-%2.%3").arg(info.completeBaseName()).arg(number).arg(suffix));
}
