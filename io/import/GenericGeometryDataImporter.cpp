#include "io/import/GenericGeometryDataImporter.h"

#include "io/formats/GeometryLayers.h"
#include "io/import/ColumnPresets.h"

#include <QFileInfo>
#include <QSignalBlocker>

#include <initializer_list>
#include <optional>

namespace {

using T = GenericGeometryDataImporter;

QVariantList typeList(std::initializer_list<T::GeometryDataColumnType> types)
{
    QVariantList list;
    for (const auto type : types)
        list << QVariant::fromValue(type);
    return list;
}

// The cell as text when it exists and is not empty.
T::TextGetter cellText(int column)
{
    return [column](const QStringList &cells, QString &text) {
        if (column < 0 || column >= cells.size() || cells.at(column).isEmpty())
            return false;
        text = cells.at(column);
        return true;
    };
}

} // namespace

void setGeometryDataColumnType(DsvImporter &importer, int column, T::GeometryDataColumnType type)
{
    importer.setColumnType(column, QVariant::fromValue(type));
}

void applyKooColumnPreset(DsvImporter &importer)
{
    applyWhiteSpaceColumnPreset(importer, typeList({T::POINT_NAME, T::X, T::Y, T::Z}));
}

void applyTxtColumnPreset(DsvImporter &importer)
{
    applyWhiteSpaceColumnPreset(
        importer, typeList({T::POINT_NAME, T::X, T::Y, T::Z, T::RED, T::GREEN, T::BLUE, T::POINT_CODE}));
}

GenericGeometryDataImporter::GenericGeometryDataImporter(HolmvarenGeometryData::Ptr &data, QObject *parent)
    : DsvImporter(parent)
    , mData(&data)
{
    if (!data)
        data = std::make_shared<HolmvarenGeometryData>();
}

GenericGeometryDataImporter::~GenericGeometryDataImporter() = default;

const ImportLocation::Columns &GenericGeometryDataImporter::locationColumns()
{
    static const ImportLocation::Columns columns =
        ImportLocation::makeColumns(X, Y, Z, LAT, LON, ALT, EASTING, WESTING, NORTHING, SOUTHING, ELEVATION);
    return columns;
}

void GenericGeometryDataImporter::settingsChanged()
{
    emit projectionsChanged();
}

bool GenericGeometryDataImporter::canImport() const
{
    return !previewLines().isEmpty() && ImportLocation::isAcceptable(*this, *this, locationColumns());
}

ImportLocation::Getter GenericGeometryDataImporter::getLocationGetter(const HolmvarenCRS::Operation &operation,
                                                                      const std::shared_ptr<CsHandler> &handler,
                                                                      bool asIs) const
{
    return ImportLocation::makeRequiredGetter(*this, locationColumns(), operation, handler, asIs);
}

GenericGeometryDataImporter::ColorGetter GenericGeometryDataImporter::getColorGetter() const
{
    const int columns[3] = {columnOf(RED), columnOf(GREEN), columnOf(BLUE)};
    if (columns[0] < 0 || columns[1] < 0 || columns[2] < 0)
        return [](const QStringList &, unsigned char &, unsigned char &, unsigned char &) { return false; };
    return [columns](const QStringList &cells, unsigned char &red, unsigned char &green, unsigned char &blue) {
        long values[3];
        for (int i = 0; i < 3; ++i) {
            if (columns[i] >= cells.size())
                return false;
            bool ok = false;
            values[i] = cells.at(columns[i]).toLong(&ok, 10);
            if (!ok || values[i] < 0 || values[i] > 255)
                return false;
        }
        red = static_cast<unsigned char>(values[0]);
        green = static_cast<unsigned char>(values[1]);
        blue = static_cast<unsigned char>(values[2]);
        return true;
    };
}

GenericGeometryDataImporter::TextGetter GenericGeometryDataImporter::getNameGetter() const
{
    const int column = columnOf(POINT_NAME);
    if (column >= 0)
        return cellText(column);
    auto counter = std::make_shared<long>(0);
    return [counter](const QStringList &, QString &name) {
        name = QString::number(++*counter);
        return true;
    };
}

GenericGeometryDataImporter::TextGetter GenericGeometryDataImporter::getCodeGetter() const
{
    return cellText(columnOf(POINT_CODE));
}

DsvImporter::ImportStatus GenericGeometryDataImporter::import(Approximator::Proxy &proxy, HolmvarenCRS *crs) const
{
    const auto collector = ImportLocation::makeAreaCollector(
        *this, [this] { return getLocationGetter(HolmvarenCRS::Operation(), nullptr, true); });
    const auto handlers = beginImport(collector, crs);
    if (!handlers)
        return Error;

    const auto locationGetter = getLocationGetter(handlers->operation, handlers->csHandler, false);
    const ColorGetter colorGetter = getColorGetter();
    const TextGetter nameGetter = getNameGetter();
    const TextGetter codeGetter = getCodeGetter();

    // The points are gathered first and added after the loop, so a stop or a
    // failing converter leaves the geometry data as it was.
    QVector<HolmvarenGeometryData::Point> points;
    std::optional<Eigen::Vector3d> origin;
    const ImportStatus status = readLines(
        [&](const QStringList &cells) {
            Eigen::Vector3d position;
            QString name;
            QString code;
            unsigned char rgb[3] = {0, 0, 0};
            const bool locationOk = locationGetter(cells, position.x(), position.y(), position.z());
            const bool nameOk = nameGetter(cells, name);
            const bool colorOk = colorGetter(cells, rgb[0], rgb[1], rgb[2]);
            const bool codeOk = codeGetter(cells, code);
            if (!locationOk)
                return Error;
            if (!origin)
                origin = position;
            if (!nameOk)
                return Error;
            HolmvarenGeometryData::Point point;
            const Eigen::Vector3d local = position - *origin;
            point.location = QVector3D(float(local.x()), float(local.y()), float(local.z()));
            point.name = name;
            if (codeOk)
                point.code = code;
            if (colorOk)
                point.color = qRgba(rgb[0], rgb[1], rgb[2], 255);
            points.push_back(point);
            return Success;
        },
        &proxy);

    HolmvarenGeometryData &data = **mData;
    const int layerCount = data.layers.size();
    {
        const QSignalBlocker blocker(&data);
        HolmvarenGeometryData::Layer layer(QFileInfo(fileName()).completeBaseName());
        layer.color = qRgba(0, 0, 0, 255);
        layer.line_weight = 1.0f;
        layer.visible = true;
        layer.locked = false;
        const int layerId = findOrAddLayer(layer, &data);
        for (auto &point : points)
            point.layer_id = layerId;
        if (!points.isEmpty())
            data.addPoints(points, *origin, false);
    }
    if (!points.isEmpty() || data.layers.size() != layerCount) {
        emit data.geomDataModelChanged(false);
        if (!data.rendered) {
            data.rendered = true;
            data.notifyRenderChanged();
        }
    }
    return status;
}
