#include "io/import/GenericPointCloudImporter.h"

#include "crs/HolmvarenCRS.h"
#include "model/Origin.h"
#include "model/PointXYZRGBL.h"

#include <cmath>
#include <limits>

namespace {

QVariant typeValue(GenericPointCloudImporter::PointCloudColumnType type)
{
    return QVariant::fromValue(type);
}

// Parses a base-10 integer cell within [0, maximum].
bool parseInteger(const QStringList &cells, int column, long maximum, long &value)
{
    if (column >= cells.size())
        return false;
    bool ok = false;
    value = cells.at(column).toLong(&ok, 10);
    return ok && value >= 0 && value <= maximum;
}

} // namespace

GenericPointCloudImporter::GenericPointCloudImporter(HolmvarenPointCloud::Ptr &cloud, QObject *parent)
    : DsvImporter(parent)
    , mCloud(&cloud)
{
}

GenericPointCloudImporter::~GenericPointCloudImporter() = default;

const ImportLocation::Columns &GenericPointCloudImporter::locationColumns()
{
    static const ImportLocation::Columns columns =
        ImportLocation::makeColumns(X, Y, Z, LAT, LON, ALT, EASTING, WESTING, NORTHING, SOUTHING, ELEVATION);
    return columns;
}

int GenericPointCloudImporter::columnOf(PointCloudColumnType type) const
{
    return columnOfType(typeValue(type));
}

void GenericPointCloudImporter::settingsChanged()
{
    emit projectionsChanged();
}

bool GenericPointCloudImporter::canImport() const
{
    return !previewLines().isEmpty() && ImportLocation::isAcceptable(*this, *this, locationColumns());
}

ImportLocation::Getter GenericPointCloudImporter::getLocationGetter(const HolmvarenCRS::Operation &operation,
                                                                    const std::shared_ptr<CsHandler> &handler,
                                                                    bool asIs) const
{
    return ImportLocation::makeRequiredGetter(*this, locationColumns(), operation, handler, asIs);
}

std::function<bool(const QStringList &, unsigned char &, unsigned char &, unsigned char &)>
GenericPointCloudImporter::getColorGetter() const
{
    const int red = columnOf(RED);
    const int green = columnOf(GREEN);
    const int blue = columnOf(BLUE);
    if (red < 0 || green < 0 || blue < 0)
        return [](const QStringList &, unsigned char &, unsigned char &, unsigned char &) { return false; };
    return [red, green, blue](const QStringList &cells, unsigned char &r, unsigned char &g, unsigned char &b) {
        long values[3];
        if (!parseInteger(cells, red, 255, values[0]) || !parseInteger(cells, green, 255, values[1])
            || !parseInteger(cells, blue, 255, values[2]))
            return false;
        r = static_cast<unsigned char>(values[0]);
        g = static_cast<unsigned char>(values[1]);
        b = static_cast<unsigned char>(values[2]);
        return true;
    };
}

std::function<bool(const QStringList &, unsigned short &)> GenericPointCloudImporter::getIntensityGetter() const
{
    const int column = columnOf(INTENSITY);
    if (column < 0)
        return [](const QStringList &, unsigned short &) { return false; };
    return [column](const QStringList &cells, unsigned short &intensity) {
        long value = 0;
        if (!parseInteger(cells, column, 65535, value))
            return false;
        intensity = static_cast<unsigned short>(value);
        return true;
    };
}

std::function<bool(const QStringList &, unsigned char &, unsigned char &)>
GenericPointCloudImporter::getReturnDataGetter() const
{
    const int indexColumn = columnOf(RETURN_INDEX);
    const int countColumn = columnOf(RETURN_COUNT);
    if (indexColumn < 0 || countColumn < 0)
        return [](const QStringList &, unsigned char &, unsigned char &) { return false; };
    return [indexColumn, countColumn](const QStringList &cells, unsigned char &index, unsigned char &count) {
        long values[2];
        if (!parseInteger(cells, indexColumn, 255, values[0]) || !parseInteger(cells, countColumn, 255, values[1]))
            return false;
        index = static_cast<unsigned char>(values[0]);
        count = static_cast<unsigned char>(values[1]);
        return true;
    };
}

std::function<bool(const QStringList &, float &, float &, float &)> GenericPointCloudImporter::getNormalGetter() const
{
    const int columns[3] = {columnOf(NORMAL_X), columnOf(NORMAL_Y), columnOf(NORMAL_Z)};
    if (columns[0] < 0 || columns[1] < 0 || columns[2] < 0)
        return {};
    return [columns](const QStringList &cells, float &x, float &y, float &z) {
        double v[3];
        for (int i = 0; i < 3; ++i)
            if (columns[i] >= cells.size() || !ImportLocation::parseDouble(cells.at(columns[i]), v[i]))
                return false;
        const long double length = std::sqrt(static_cast<long double>(v[0]) * v[0]
                                             + static_cast<long double>(v[1]) * v[1]
                                             + static_cast<long double>(v[2]) * v[2]);
        if (length > std::numeric_limits<float>::epsilon()) {
            x = static_cast<float>(v[0] / length);
            y = static_cast<float>(v[1] / length);
            z = static_cast<float>(v[2] / length);
        } else {
            x = y = z = 0.0f;
        }
        return true;
    };
}

DsvImporter::ImportStatus GenericPointCloudImporter::import(Approximator::Proxy &proxy, HolmvarenCRS *crs) const
{
    const auto collector = ImportLocation::makeAreaCollector(
        *this, [this] { return getLocationGetter(HolmvarenCRS::Operation(), nullptr, true); });
    const auto handlers = beginImport(collector, crs);
    if (!handlers)
        return Error;

    const auto locationGetter = getLocationGetter(handlers->operation, handlers->csHandler, false);
    const auto colorGetter = getColorGetter();
    const auto intensityGetter = getIntensityGetter();
    const auto returnGetter = getReturnDataGetter();
    const auto normalGetter = getNormalGetter();
    // Side lists get an entry per point only when their columns are mapped.
    const bool keepsIntensities = columnOf(INTENSITY) >= 0;
    const bool keepsReturns = columnOf(RETURN_INDEX) >= 0 && columnOf(RETURN_COUNT) >= 0;

    const ImportStatus status = readLines(
        [&](const QStringList &cells) {
            double position[3];
            unsigned char red = 0, green = 0, blue = 0;
            unsigned short intensity = IntensityPlaceholder;
            unsigned char returnIndex = 0, returnCount = 0;
            float normal[3] = {0.0f, 0.0f, 0.0f};
            const bool located = locationGetter(cells, position[0], position[1], position[2]);
            const bool colored = colorGetter(cells, red, green, blue);
            const bool intensityRead = intensityGetter(cells, intensity);
            const bool returnRead = returnGetter(cells, returnIndex, returnCount);
            const bool normalRead = normalGetter && normalGetter(cells, normal[0], normal[1], normal[2]);
            if (!located)
                return Error;

            HolmvarenPointCloud &cloud = **mCloud;
            if (cloud.storedCount() == 0)
                cloud.setOrigin(Origin{position[0], position[1], position[2]});
            const Origin &origin = cloud.origin();
            PointXYZRGBL point;
            point.x = static_cast<float>(position[0] - origin.x);
            point.y = static_cast<float>(position[1] - origin.y);
            point.z = static_cast<float>(position[2] - origin.z);
            if (colored) {
                point.red = red;
                point.green = green;
                point.blue = blue;
            }
            if (normalRead) {
                point.normalX = normal[0];
                point.normalY = normal[1];
                point.normalZ = normal[2];
            }
            cloud.points()->push_back(point);

            ImportStatus lineStatus = Success;
            if (keepsIntensities) {
                cloud.intensities().push_back(intensityRead ? intensity : IntensityPlaceholder);
                if (!intensityRead)
                    lineStatus = Success_Partial;
            }
            if (keepsReturns) {
                const auto packed = static_cast<std::uint8_t>(returnIndex * 16 + (returnCount & 15));
                cloud.returns().push_back(returnRead ? packed : ReturnPlaceholder);
                if (!returnRead)
                    lineStatus = Success_Partial;
            }
            return lineStatus;
        },
        &proxy);
    (*mCloud)->setHasNormals(static_cast<bool>(normalGetter));
    return status;
}
