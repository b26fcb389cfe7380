#include "js/ScriptEnums.h"

#include <QStringList>

namespace Holmvaren::js {

QString enumerationProgram(const QMetaEnum &enumeration)
{
    const QString name = QString::fromLatin1(enumeration.enumName());
    QStringList lines;
    for (int i = 0; i < enumeration.keyCount(); ++i)
        lines << QStringLiteral("%1[%1[\"%2\"] = %3] = \"%2\";")
                     .arg(name, QString::fromLatin1(enumeration.key(i)))
                     .arg(enumeration.value(i));
    return QStringLiteral("var %1 = {}; (function (%1) { \n %2 \n })(%1); Object.freeze(%1);")
        .arg(name, lines.join(QLatin1Char('\n')));
}

} // namespace Holmvaren::js
