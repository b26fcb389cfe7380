#pragma once

#include "crs/HolmvarenCRSAreaBuilder.h"
#include "crs/HolmvarenCRSOperation.h"

#include <Eigen/Core>

#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

class CsHandler;
class DsvImporter;
class GenericImporterBase;

// The location getters shared by the column importers: how the cells of a
// coordinate group become one position in the project's system. A getter
// owns copies of its column indices and its converter, so it does not see
// later changes of the importer; it is called on the import's thread.
namespace ImportLocation {

// Reads one line's position; false when a cell is missing or malformed, a
// latitude lies outside [-90, 90] or the conversion gives a non-finite value.
using Getter = std::function<bool(const QStringList &cells, double &x, double &y, double &z)>;
using VectorGetter = std::function<bool(const QStringList &cells, Eigen::Vector3d &position)>;

// The column types of one importer's enum that form its location groups; an
// empty QVariant leaves that type out (and a group without types is absent).
struct Columns
{
    // Cartesian group: first, second and third coordinate of the input system.
    QVariant x, y, z;
    // Geographic group in decimal degrees; alt is shared with the radians group.
    QVariant lat, lon, alt;
    // Geographic group in radians (tried after the degrees group).
    QVariant latRadians, lonRadians;
    // Planar group: westing and southing count in the opposite direction.
    QVariant easting, westing, northing, southing, elevation;
};

// The three groups of an importer's enum (no radians group).
template <typename Enum>
Columns makeColumns(Enum x, Enum y, Enum z, Enum lat, Enum lon, Enum alt, Enum easting, Enum westing, Enum northing,
                    Enum southing, Enum elevation)
{
    Columns c;
    c.x = QVariant::fromValue(x);
    c.y = QVariant::fromValue(y);
    c.z = QVariant::fromValue(z);
    c.lat = QVariant::fromValue(lat);
    c.lon = QVariant::fromValue(lon);
    c.alt = QVariant::fromValue(alt);
    c.easting = QVariant::fromValue(easting);
    c.westing = QVariant::fromValue(westing);
    c.northing = QVariant::fromValue(northing);
    c.southing = QVariant::fromValue(southing);
    c.elevation = QVariant::fromValue(elevation);
    return c;
}

// The location part of canImport: exactly one of the Cartesian, geographic
// (degrees) and planar groups is present, and exactly one is complete under
// the importer's coordinate settings.
bool isAcceptable(const DsvImporter &importer, const GenericImporterBase &settings, const Columns &columns);

// The getter of the first complete group, in the order Cartesian,
// geographic (degrees), geographic (radians), planar; an empty function when
// none is complete. With asIs the values come unconverted (x = longitude,
// y = latitude for the geographic groups) and operation and handler are unused.
Getter makeGetter(const DsvImporter &importer, const Columns &columns, const HolmvarenCRS::Operation &operation,
                  const std::shared_ptr<CsHandler> &handler, bool asIs);

// makeGetter, throwing std::runtime_error "No appropriate getter for
// location" when no group is complete.
Getter makeRequiredGetter(const DsvImporter &importer, const Columns &columns, const HolmvarenCRS::Operation &operation,
                          const std::shared_ptr<CsHandler> &handler, bool asIs);

// A reader of fixed cells (first, second, third) as easting, northing, up
// through the easting/northing/up converter; lines need more cells than the
// largest index.
Getter makeFixedCellsGetter(int first, int second, int third, const HolmvarenCRS::Operation &operation,
                            const std::shared_ptr<CsHandler> &handler, bool asIs);

// The area collector of an importer: reads every line with the unconverted
// getter that makeUnconverted builds and adds each position (x, y, z, 0) to
// the builder; true when at least one line gave a position.
std::function<bool(HolmvarenCRS::Area::Builder &)> makeAreaCollector(const DsvImporter &importer,
                                                                     std::function<Getter()> makeUnconverted);

// The same getter writing one vector; empty for an empty getter.
VectorGetter toVectorGetter(Getter getter);

// Parses a decimal number in the C locale, surrounding white space ignored.
inline bool parseDouble(const QString &cell, double &value)
{
    bool ok = false;
    value = cell.toDouble(&ok);
    return ok;
}

} // namespace ImportLocation
