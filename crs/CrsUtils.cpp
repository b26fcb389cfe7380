#include "crs/CrsUtils.h"

#include "crs/CsHandler.h"
#include "crs/HolmvarenCRSDatabase.h"
#include "crs/HolmvarenCRSTransformer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QtDebug>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace CrsUtils {

namespace {

bool finite3(double a, double b, double c)
{
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c);
}

HolmvarenCRS::Transformer normalisingTransformer(const HolmvarenCRS::Operation &operation)
{
    HolmvarenCRS::Transformer::OpNorm recipe(operation);
    recipe.normalizeSourceAxes = true;
    recipe.normalizeSourceUnits = false;
    recipe.normalizeTargetAxes = true;
    recipe.normalizeTargetUnits = true;
    return HolmvarenCRS::Transformer(recipe);
}

const char *const converterError = "Internal error while creating coordinate system converter";

// Converts through transformer; false when a result is not finite.
InOutConverter transformingConverter(const HolmvarenCRS::Transformer &transformer)
{
    return [transformer](double a, double b, double c, double &x, double &y, double &z) {
        const auto out = transformer.transform({a, b, c, 0.0});
        x = out[0];
        y = out[1];
        z = out[2];
        return finite3(x, y, z);
    };
}

} // namespace

QString crsDataSubfolder(const QString &folder)
{
    return folder + QDir::separator() + QStringLiteral("proj");
}

QString applicationCrsDataFolder()
{
    return crsDataSubfolder(QCoreApplication::applicationDirPath());
}

QString crsDataFolder()
{
    return crsDataSubfolder(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation));
}

QString crsDataFilePath(const QString &fileName)
{
    if (!isPlainFileName(fileName))
        return QString();
    return crsDataFolder() + QDir::separator() + fileName;
}

QString systemCrsDataFolder()
{
    for (const char *variable : {"PROJ_DATA", "PROJ_LIB"}) {
        const QString value = qEnvironmentVariable(variable);
        if (!value.isEmpty())
            return value;
    }
    return QStringLiteral(KORVENDA_PROJ_DATA_DIR);
}

void registerCrsDataFolders()
{
    HolmvarenCRS::Database::addSearchPath(applicationCrsDataFolder());
    const QString local = crsDataFolder();
    QDir().mkpath(local);
    HolmvarenCRS::Database::addSearchPath(local);
    HolmvarenCRS::Database::addSearchPath(systemCrsDataFolder());
}

namespace {

QString identifierText(const HolmvarenCRS &crs)
{
    const QString authority = crs.authority();
    const QString code = crs.code();
    if (authority.isEmpty() || code.isEmpty())
        return QString();
    return authority + QLatin1Char(':') + code;
}

} // namespace

QString displayName(const HolmvarenCRS &crs)
{
    const HolmvarenCRS base = crs.baseCrs();
    if (!base.isValid())
        return QCoreApplication::translate("CoordinateSystems", "local_coordinate_system");
    const QString name = base.name();
    if (name.isEmpty())
        return QStringLiteral("[%1]").arg(QCoreApplication::translate("CrsUtils", "name_not_available"));
    QString identifier = identifierText(base);
    if (identifier.isEmpty()) {
        bool first = true;
        for (const HolmvarenCRS &component : base.components()) {
            if (!first)
                identifier += QStringLiteral(" + ");
            first = false;
            const QString text = identifierText(component.baseCrs());
            identifier += text.isEmpty() ? QStringLiteral("(NO CODE)") : text;
        }
    }
    if (identifier.isEmpty())
        return name;
    return QStringLiteral("%1 \u2014 %2").arg(name, identifier);
}

namespace GenericImporter {

InPlaceConverter createEastingNorthingUpConverter(const HolmvarenCRS::Operation &operation,
                                                  const std::shared_ptr<CsHandler> &handler)
{
    const bool projected = operation.sourceCrs().isProjected() && operation.targetCrs().isProjected();
    if (projected) {
        const HolmvarenCRS::Transformer transformer = normalisingTransformer(operation);
        if (!transformer.isValid())
            return [](double &, double &, double &) -> bool { throw std::runtime_error(converterError); };
        return [transformer](double &a, double &b, double &c) {
            const auto out = transformer.transform({a, b, c, 0.0});
            a = out[0];
            b = out[1];
            c = out[2];
            return finite3(a, b, c);
        };
    }
    return [handler](double &a, double &b, double &c) {
        double x = 0.0;
        double y = 0.0;
        double z = 0.0;
        handler->setFirstValue(x, y, a);
        handler->setSecondValue(x, y, b);
        handler->setThirdValue(z, c);
        a = x;
        b = y;
        c = z;
        return finite3(a, b, c);
    };
}

InOutConverter createLongitudeLatitudeAltitudeConverter(const HolmvarenCRS::Operation &operation)
{
    if (!operation.sourceCrs().isGeographic() || !operation.targetCrs().isProjected())
        return [](double, double, double, double &, double &, double &) -> bool {
            throw std::logic_error("No input or project projection");
        };
    const HolmvarenCRS::Transformer transformer = normalisingTransformer(operation);
    if (!transformer.isValid())
        return [](double, double, double, double &, double &, double &) -> bool {
            throw std::runtime_error(converterError);
        };
    return transformingConverter(transformer);
}

} // namespace GenericImporter

namespace Gui {

InOutConverter createToWgs84LongitudeLatitudeAltitudeConverter(const HolmvarenCRS &crs)
{
    const InOutConverter failing = [](double, double, double, double &x, double &y, double &z) {
        x = y = z = std::numeric_limits<double>::quiet_NaN();
        return false;
    };
    if (!crs.isValid())
        return failing;
    const auto target = HolmvarenCRS::fromAuthorityCode(QStringLiteral("EPSG"), QStringLiteral("4979"));
    const auto operations = HolmvarenCRS::Operation::list(crs, target, HolmvarenCRS::Operation::ListContext());
    if (operations.empty())
        return failing;
    HolmvarenCRS::Transformer::OpNorm recipe(operations.front());
    recipe.normalizeSourceAxes = recipe.normalizeSourceUnits = true;
    recipe.normalizeTargetAxes = recipe.normalizeTargetUnits = true;
    const HolmvarenCRS::Transformer transformer(recipe);
    if (!transformer.isValid())
        return failing;
    return transformingConverter(transformer);
}

} // namespace Gui

QList<QStringList> readTsvFile(const QString &path)
{
    QList<QStringList> rows;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << QStringLiteral("Colud not open TSV file: ") + path;
        return rows;
    }
    QByteArray bytes = file.readAll();
    bytes.replace('\r', '\n');
    const QString text = QString::fromUtf8(bytes.constData()); // up to the first NUL
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        QStringList fields = line.trimmed().split(QLatin1Char('\t'), Qt::SkipEmptyParts);
        for (QString &field : fields)
            field = field.trimmed();
        rows.append(fields);
    }
    return rows;
}

} // namespace CrsUtils
