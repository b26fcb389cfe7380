#include "products/report/ReportSupport.h"

#include "crs/CsHandler.h"

#include <stdexcept>

#include <QCoreApplication>

namespace ReportSupport {

void saveImage(const QImage &image, const QString &path)
{
    if (image.isNull())
        return;
    if (!image.save(path))
        throw std::runtime_error("Could not write the report image " + path.toStdString());
}

QString length(double metres, const CsHandler &units, int decimals)
{
    const CsHandler::Unit unit = units.horizontalUnit();
    return QStringLiteral("%1 %2").arg(metres / unit.factor, 0, 'f', decimals).arg(unit.name);
}

QString area(double squareMetres, const CsHandler &units)
{
    const CsHandler::Unit unit = units.horizontalUnit();
    // Built by parts: arg would read "%2²" as the escape %22.
    return QString::number(squareMetres / (unit.factor * unit.factor), 'f', 2) + QLatin1Char(' ') + unit.name +
           QStringLiteral("²");
}

QString volume(double cubicMetres, const CsHandler &units)
{
    const CsHandler::Unit h = units.horizontalUnit();
    const CsHandler::Unit v = units.verticalUnit();
    const double value = cubicMetres / (h.factor * h.factor * v.factor);
    const QString number = QString::number(value, 'f', 2) + QLatin1Char(' ');
    if (h.name == v.name)
        return number + h.name + QStringLiteral("³");
    return number + h.name + QStringLiteral("² × ") + v.name;
}

QString height(double metres, const CsHandler &units)
{
    return QStringLiteral("%1 %2").arg(units.thirdValue(metres), 0, 'f', 2).arg(units.verticalUnit().name);
}

QString programVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral("-") : version;
}

} // namespace ReportSupport
