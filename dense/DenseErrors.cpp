#include "dense/DenseErrors.h"

#include <QCoreApplication>

std::runtime_error denseError(const char *key, const QString &detail)
{
    QString text = QCoreApplication::translate("HolReconstruction", key);
    if (!detail.isEmpty())
        text += QStringLiteral(" (%1)").arg(detail);
    return std::runtime_error(text.toUtf8().toStdString());
}
