#include "io/import/LocationGetters.h"

#include "crs/CrsUtils.h"
#include "io/import/DsvImporter.h"
#include "io/import/GenericImporterBase.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace ImportLocation {

namespace {

constexpr double RadiansToDegrees = 180.0 / 3.14159265358979323846;

// The column of a type; -1 for the empty type or when no column holds it.
int columnOf(const DsvImporter &importer, const QVariant &type)
{
    return type.isValid() ? importer.columnOfType(type) : -1;
}

bool has(const DsvImporter &importer, const QVariant &type)
{
    return columnOf(importer, type) >= 0;
}

// Reads three cells; false when a cell is missing or does not parse.
bool readThree(const QStringList &cells, const int (&columns)[3], double (&values)[3])
{
    const int count = cells.size();
    for (int i = 0; i < 3; ++i)
        if (columns[i] >= count || !parseDouble(cells.at(columns[i]), values[i]))
            return false;
    return true;
}

CrsUtils::InPlaceConverter eastingNorthingUpConverter(const HolmvarenCRS::Operation &operation,
                                                      const std::shared_ptr<CsHandler> &handler, bool asIs)
{
    if (asIs)
        return [](double &, double &, double &) { return true; };
    return CrsUtils::GenericImporter::createEastingNorthingUpConverter(operation, handler);
}

// Easting, northing, up from three columns with a sign on the first two.
Getter planarReader(const int (&columnsIn)[3], double firstSign, double secondSign,
                    CrsUtils::InPlaceConverter convert)
{
    const int columns[3] = {columnsIn[0], columnsIn[1], columnsIn[2]};
    return [columns, firstSign, secondSign, convert = std::move(convert)](const QStringList &cells, double &x,
                                                                          double &y, double &z) {
        double v[3];
        if (!readThree(cells, columns, v))
            return false;
        x = firstSign * v[0];
        y = secondSign * v[1];
        z = v[2];
        return convert(x, y, z);
    };
}

// Latitude, longitude, altitude; angles scaled to degrees before the test.
Getter geographicReader(int latColumn, int lonColumn, int altColumn, double toDegrees,
                        const HolmvarenCRS::Operation &operation, bool asIs)
{
    CrsUtils::InOutConverter convert;
    if (asIs)
        convert = [](double lon, double lat, double alt, double &x, double &y, double &z) {
            x = lon;
            y = lat;
            z = alt;
            return true;
        };
    else
        convert = CrsUtils::GenericImporter::createLongitudeLatitudeAltitudeConverter(operation);
    const int columns[3] = {latColumn, lonColumn, altColumn};
    return [columns, toDegrees, convert = std::move(convert)](const QStringList &cells, double &x, double &y,
                                                              double &z) {
        double v[3];
        if (!readThree(cells, columns, v))
            return false;
        const double latitude = v[0] * toDegrees;
        const double longitude = v[1] * toDegrees;
        if (!(latitude >= -90.0 && latitude <= 90.0))
            return false;
        return convert(longitude, latitude, v[2], x, y, z);
    };
}

} // namespace

bool isAcceptable(const DsvImporter &importer, const GenericImporterBase &settings, const Columns &c)
{
    const auto h = [&importer](const QVariant &type) { return has(importer, type); };
    const bool cartesianPresent = h(c.x) || h(c.y) || h(c.z);
    const bool geographicPresent = h(c.lat) || h(c.lon) || h(c.alt);
    const bool planarPresent = h(c.easting) || h(c.westing) || h(c.northing) || h(c.southing) || h(c.elevation);
    if (!exactlyOne({cartesianPresent, geographicPresent, planarPresent}))
        return false;

    const bool planarSource = !settings.hasSourceCrs() || settings.isSourceProjected();
    const bool cartesianComplete = h(c.x) && h(c.y) && h(c.z) && planarSource;
    const bool geographicComplete = h(c.lat) && h(c.lon) && h(c.alt) && settings.isSourceGeographic()
        && settings.hasTargetCrs();
    const bool planarComplete = exactlyOne({h(c.easting), h(c.westing)}) && exactlyOne({h(c.northing), h(c.southing)})
        && h(c.elevation) && planarSource;
    return exactlyOne({cartesianComplete, geographicComplete, planarComplete});
}

Getter makeGetter(const DsvImporter &importer, const Columns &c, const HolmvarenCRS::Operation &operation,
                  const std::shared_ptr<CsHandler> &handler, bool asIs)
{
    const auto col = [&importer](const QVariant &type) { return columnOf(importer, type); };
    if (col(c.x) >= 0 && col(c.y) >= 0 && col(c.z) >= 0)
        return makeFixedCellsGetter(col(c.x), col(c.y), col(c.z), operation, handler, asIs);
    if (col(c.lat) >= 0 && col(c.lon) >= 0 && col(c.alt) >= 0)
        return geographicReader(col(c.lat), col(c.lon), col(c.alt), 1.0, operation, asIs);
    if (col(c.latRadians) >= 0 && col(c.lonRadians) >= 0 && col(c.alt) >= 0)
        return geographicReader(col(c.latRadians), col(c.lonRadians), col(c.alt), RadiansToDegrees, operation, asIs);
    const int east = col(c.easting) >= 0 ? col(c.easting) : col(c.westing);
    const int north = col(c.northing) >= 0 ? col(c.northing) : col(c.southing);
    const int up = col(c.elevation);
    if (east < 0 || north < 0 || up < 0)
        return Getter();
    const double eastSign = col(c.easting) >= 0 ? 1.0 : -1.0;
    const double northSign = col(c.northing) >= 0 ? 1.0 : -1.0;
    return planarReader({east, north, up}, eastSign, northSign, eastingNorthingUpConverter(operation, handler, asIs));
}

Getter makeRequiredGetter(const DsvImporter &importer, const Columns &columns, const HolmvarenCRS::Operation &operation,
                          const std::shared_ptr<CsHandler> &handler, bool asIs)
{
    Getter getter = makeGetter(importer, columns, operation, handler, asIs);
    if (!getter)
        throw std::runtime_error("No appropriate getter for location");
    return getter;
}

Getter makeFixedCellsGetter(int first, int second, int third, const HolmvarenCRS::Operation &operation,
                            const std::shared_ptr<CsHandler> &handler, bool asIs)
{
    return planarReader({first, second, third}, 1.0, 1.0, eastingNorthingUpConverter(operation, handler, asIs));
}

std::function<bool(HolmvarenCRS::Area::Builder &)> makeAreaCollector(const DsvImporter &importer,
                                                                     std::function<Getter()> makeUnconverted)
{
    return [&importer, makeUnconverted = std::move(makeUnconverted)](HolmvarenCRS::Area::Builder &builder) {
        const Getter getter = makeUnconverted();
        if (!getter)
            return false;
        const auto status = importer.readLines(
            [&getter, &builder](const QStringList &cells) {
                double x = 0.0;
                double y = 0.0;
                double z = 0.0;
                if (!getter(cells, x, y, z))
                    return DsvImporter::Error;
                builder.add({x, y, z, 0.0});
                return DsvImporter::Success;
            },
            nullptr);
        return hasSuccess(status);
    };
}

VectorGetter toVectorGetter(Getter getter)
{
    if (!getter)
        return VectorGetter();
    return [getter = std::move(getter)](const QStringList &cells, Eigen::Vector3d &position) {
        return getter(cells, position.x(), position.y(), position.z());
    };
}

} // namespace ImportLocation
