#include "io/formats/LoadSaveMessages.h"

#include <QCoreApplication>

#include <stdexcept>

QString loadSaveMessage(const QString &key)
{
    return QCoreApplication::translate("LoadSaveMessages", key.toUtf8().constData());
}

LoadSaveResult loadSaveError(const char *operationKey, const QString &label, const char *reasonKey)
{
    LoadSaveResult result;
    result.code = LoadSaveErrorBit;
    result.messages << loadSaveMessage(QString::fromLatin1(operationKey))
                           .arg(label, loadSaveMessage(QString::fromLatin1(reasonKey)));
    return result;
}

LoadSaveResult loadSaveFailure(const QString &message)
{
    LoadSaveResult result;
    result.code = LoadSaveErrorBit;
    result.messages << message;
    return result;
}

LoadSaveResult unknownFormatLoad()
{
    return loadSaveFailure(QStringLiteral("Error at loading file - unknown format"));
}

void throwNotImplemented()
{
    throw std::runtime_error("Not implemented");
}
