#pragma once

#include "crs/CrsTransformations.h"

#include <QList>

#include <map>
#include <memory>

// The process-wide tables of the legacy model and their null instances.
// Filled once at start-up (crs::loadEpsgDatabase) and read-only afterwards,
// so readers on any thread need no lock. Entries keep their addresses until
// exit; iteration runs in ascending code order.
namespace crs {

struct Registry
{
    std::map<int32_t, Unit> units;
    std::map<int32_t, Axis> axes;
    std::map<int32_t, Ellipsoid> ellipsoids;
    std::map<int32_t, PrimeMeridian> primeMeridians;
    std::map<int32_t, Area> areas;
    std::map<int32_t, Datum> datums;
    std::map<int32_t, CoordinateSystem> coordinateSystems;
    std::map<int32_t, SingleTransformOperation> singleTransformOperations;
    std::map<int32_t, ConcatTransformOperation> concatTransformOperations;
    std::map<int32_t, GeographicCoordinateSystem> geographicCoordinateSystems;
    // In load order; a repeated code gives a second entry.
    QList<std::shared_ptr<ProjectedCoordinateSystem>> projectedCoordinateSystems;

    // First projected entry with the code, or null.
    std::shared_ptr<const ProjectedCoordinateSystem> findProjected(int32_t code) const;
};

// The program's registry.
Registry &registry();

// The program's tables (members of registry()).
extern std::map<int32_t, Unit> &units;
extern std::map<int32_t, Axis> &axes;
extern std::map<int32_t, Ellipsoid> &ellipsoids;
extern std::map<int32_t, PrimeMeridian> &primeMeridians;
extern std::map<int32_t, Area> &areas;
extern std::map<int32_t, Datum> &datums;
extern std::map<int32_t, CoordinateSystem> &coordinateSystems;
extern std::map<int32_t, SingleTransformOperation> &singleTransformOperations;
extern std::map<int32_t, ConcatTransformOperation> &concatTransformOperations;
extern std::map<int32_t, GeographicCoordinateSystem> &geographicCoordinateSystems;
extern QList<std::shared_ptr<ProjectedCoordinateSystem>> &projectedCoordinateSystems;

// Placeholders with code -1 where a reference is absent.
extern const Unit nullUnit;
extern const Axis nullAxis;
extern const Ellipsoid nullEllipsoid;
extern const PrimeMeridian nullPrimeMeridian;
extern const Area nullArea;
extern const Datum nullDatum;
extern const CoordinateSystem nullCoordinateSystem;
extern const SingleTransformOperation identityTransformation;
extern const GeographicCoordinateSystem nullGeographicCoordinateSystem;

// Symbol of a unit code from the fixed 48-entry table; for another code it
// prints "Missing symbol for unit id <code>" to standard error and gives "?".
const char *unitSymbol(int code);
// Whether the symbol table has the code (prints nothing).
bool hasUnitSymbol(int code);

// First unit of the program's table, in code order, with exactly that factor; or null.
const Unit *unitForFactor(double factor);

// EPSG pseudo-unit 9110 ("DDD.MMSSsss") to decimal degrees; NaN when invalid.
double parseSexagesimalDms(const QString &text);

} // namespace crs
