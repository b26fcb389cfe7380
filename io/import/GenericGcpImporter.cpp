#include "io/import/GenericGcpImporter.h"

#include "crs/HolmvarenCRS.h"

#include <QDebug>
#include <QRegularExpression>

#include <stdexcept>

namespace {

QVariant typeValue(GenericGcpImporter::GcpColumnType type)
{
    return QVariant::fromValue(type);
}

const char *text(bool value)
{
    return value ? "true" : "false";
}

} // namespace

GenericGcpImporter::GenericGcpImporter(std::vector<Prior> *output, QObject *parent)
    : DsvImporter(parent)
    , mOutput(output)
{
}

GenericGcpImporter::~GenericGcpImporter() = default;

const ImportLocation::Columns &GenericGcpImporter::locationColumns()
{
    static const ImportLocation::Columns columns =
        ImportLocation::makeColumns(X, Y, Z, LAT, LON, ALT, EASTING, WESTING, NORTHING, SOUTHING, ELEVATION);
    return columns;
}

int GenericGcpImporter::columnOf(GcpColumnType type) const
{
    return columnOfType(typeValue(type));
}

void GenericGcpImporter::settingsChanged()
{
    emit projectionsChanged();
}

void GenericGcpImporter::resetToDefaults(const HolmvarenCRS &system)
{
    setRegexDelimiter(QRegularExpression(QStringLiteral("\\s")));
    setConsecutiveDelimitersAsOne(true);
    clearColumnTypes();
    setColumnType(0, typeValue(NAME));
    setColumnType(1, typeValue(EASTING));
    setColumnType(2, typeValue(NORTHING));
    setColumnType(3, typeValue(ELEVATION));
    const auto axes = system.axes();
    if (axes.size() < 2)
        return;
    const auto typeFor = [](HolmvarenCRS::Axis::Direction direction) {
        switch (direction) {
        case HolmvarenCRS::Axis::North:
            return NORTHING;
        case HolmvarenCRS::Axis::South:
            return SOUTHING;
        case HolmvarenCRS::Axis::East:
            return EASTING;
        case HolmvarenCRS::Axis::West:
            return WESTING;
        default:
            return NONE;
        }
    };
    setColumnType(1, typeValue(typeFor(axes[0].direction())));
    setColumnType(2, typeValue(typeFor(axes[1].direction())));
}

bool GenericGcpImporter::canImport() const
{
    if (previewLines().isEmpty() || columnOf(NAME) < 0)
        return false;
    return ImportLocation::isAcceptable(*this, *this, locationColumns());
}

std::function<bool(const QStringList &, QString &)> GenericGcpImporter::getNameGetter() const
{
    const int column = columnOf(NAME);
    if (column < 0)
        throw std::runtime_error("No appropriate getter for GCP id");
    return [column](const QStringList &cells, QString &name) {
        if (column >= cells.size())
            return false;
        name = cells.at(column).trimmed();
        return true;
    };
}

ImportLocation::Getter GenericGcpImporter::getLocationGetter(const HolmvarenCRS::Operation &operation,
                                                             const std::shared_ptr<CsHandler> &handler,
                                                             bool asIs) const
{
    return ImportLocation::makeRequiredGetter(*this, locationColumns(), operation, handler, asIs);
}

std::function<bool(const QStringList &, bool &)> GenericGcpImporter::getTypeGetter() const
{
    const int column = columnOf(VALIDATION);
    if (column < 0)
        return [](const QStringList &, bool &validation) {
            validation = false;
            return true;
        };
    return [column](const QStringList &cells, bool &validation) {
        if (column >= cells.size())
            return false;
        const QString cell = cells.at(column).trimmed();
        if (cell.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || cell == QLatin1String("1")) {
            validation = true;
            return true;
        }
        if (cell.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || cell == QLatin1String("0")) {
            validation = false;
            return true;
        }
        return false;
    };
}

std::function<bool(const QStringList &, double &)> GenericGcpImporter::getDiameterGetter() const
{
    const int column = columnOf(DIAMETER);
    if (column < 0)
        return [](const QStringList &, double &diameter) {
            diameter = kDefaultGcpTargetSize;
            return true;
        };
    return [column](const QStringList &cells, double &diameter) {
        return column < cells.size() && ImportLocation::parseDouble(cells.at(column), diameter);
    };
}

DsvImporter::ImportStatus GenericGcpImporter::import(Approximator::Proxy &proxy, HolmvarenCRS *crs) const
{
    const auto collector = ImportLocation::makeAreaCollector(
        *this, [this] { return getLocationGetter(HolmvarenCRS::Operation(), nullptr, true); });
    const auto handlers = beginImport(collector, crs);
    if (!handlers)
        return Error;

    const auto nameGetter = getNameGetter();
    const auto locationGetter = getLocationGetter(handlers->operation, handlers->csHandler, false);
    const auto typeGetter = getTypeGetter();
    const auto diameterGetter = getDiameterGetter();
    std::vector<Prior> &output = *mOutput;

    return readLines(
        [&](const QStringList &cells) {
            QString name;
            Eigen::Vector3d position;
            bool validation = false;
            double diameter = 0.0;
            const bool nameOk = nameGetter(cells, name);
            const bool locationOk = locationGetter(cells, position.x(), position.y(), position.z());
            const bool typeOk = typeGetter(cells, validation);
            const bool diameterOk = diameterGetter(cells, diameter);
            if (!(nameOk && locationOk && typeOk && diameterOk)) {
                qDebug() << "operator()" << 104 << "Line:" << cells;
                qDebug() << "operator()" << 105 << "Error" << text(nameOk) << text(locationOk) << text(typeOk);
                return Error;
            }
            Prior prior;
            prior.position = position;
            prior.name = name;
            prior.control = validation;
            prior.parameters = std::make_unique<CircleGCPParameters>(diameter);
            output.push_back(std::move(prior));
            return Success;
        },
        &proxy);
}
