#pragma once

#include <cstdint>

// Field positions (vtable offsets) of the legacy coordinate-system tables,
// shared by the EPSG database reader, its generator and the project records.
namespace crs::fb {

constexpr uint16_t field(int id)
{
    return static_cast<uint16_t>(4 + 2 * id);
}

namespace EntityInfo {
constexpr uint16_t description = field(0), remarks = field(1), scope = field(2), source = field(3);
}
namespace Unit {
constexpr uint16_t code = field(0), kind = field(1), factor = field(2), name = field(3), info = field(4),
                   deprecated = field(5);
}
namespace Axis {
constexpr uint16_t code = field(0), direction = field(1), abbreviation = field(2), unit = field(3), name = field(4),
                   info = field(5), deprecated = field(6);
}
namespace Ellipsoid {
constexpr uint16_t code = field(0), unit = field(1), semiMajorAxis = field(2), inverseFlattening = field(3),
                   semiMinorAxis = field(4), name = field(5), info = field(6), deprecated = field(7);
}
namespace PrimeMeridian {
constexpr uint16_t code = field(0), longitude = field(1), name = field(2), info = field(3), deprecated = field(4);
}
namespace Area {
constexpr uint16_t code = field(0), north = field(1), south = field(2), east = field(3), west = field(4),
                   name = field(5), info = field(6), deprecated = field(7);
}
namespace Datum {
constexpr uint16_t code = field(0), ellipsoid = field(1), primeMeridian = field(2), area = field(3), name = field(4),
                   info = field(5), deprecated = field(6);
}
namespace CoordinateSystem {
constexpr uint16_t code = field(0), axis1 = field(1), axis2 = field(2), axis3 = field(3), name = field(4),
                   info = field(5), deprecated = field(6);
}
namespace GeographicCrs {
constexpr uint16_t code = field(0), area = field(1), coordinateSystem = field(2), datum = field(3), name = field(4),
                   info = field(5), deprecated = field(6);
}
namespace ProjectedCrs {
constexpr uint16_t code = field(0), base = field(1), coordinateSystem = field(2), projection = field(3),
                   name = field(4), info = field(5), deprecated = field(6);
}
// The union holder of a projection; members keep the method code in field 0,
// then their parameters (Krovak: field 1 is the north-oriented flag).
namespace Projection {
constexpr uint16_t type = field(0), value = field(1);
constexpr uint16_t memberCode = field(0);
constexpr uint16_t krovakNorthOriented = field(1);
}
namespace Parameter {
constexpr uint16_t value = field(0), unit = field(1);
}
namespace SingleTransform {
constexpr uint16_t code = field(0), source = field(1), target = field(2), area = field(3), firstParameter = field(4),
                   name = field(11), info = field(12), deprecated = field(13);
constexpr int parameterCount = 7;
}
namespace ConcatTransform {
constexpr uint16_t code = field(0), source = field(1), target = field(2), area = field(3), steps = field(4),
                   name = field(5), info = field(6), deprecated = field(7);
}
// Root table of the EPSG database resource: eleven vectors of tables.
namespace Database {
constexpr uint16_t units = field(0), axes = field(1), ellipsoids = field(2), primeMeridians = field(3),
                   areas = field(4), datums = field(5), coordinateSystems = field(6), singleTransforms = field(7),
                   concatTransforms = field(8), geographicCrs = field(9), projectedCrs = field(10);
}
// Unions of the project records: type byte in field 0, member in field 1.
namespace Holder {
constexpr uint16_t type = field(0), value = field(1);
}
namespace UserCoordinateSystem {
constexpr uint16_t crs = field(0), transformation = field(1);
}
namespace LegacyTransverseMercatorCrs {
constexpr uint16_t ellipsoid = field(0), parameters = field(1), unit = field(2), name = field(3),
                   identifier = field(4);
}
namespace LegacyEllipsoid {
constexpr uint16_t semiMajorAxis = field(0), inverseFlattening = field(1), name = field(2);
}
namespace LegacyTransverseMercatorParameters {
constexpr uint16_t falseEasting = field(0), falseNorthing = field(1), scaleFactor = field(2),
                   centralMeridian = field(3), latitudeOfOrigin = field(4);
}
namespace LegacyUnit {
constexpr uint16_t custom = field(0), factor = field(1), name = field(2);
}
// The older UTM member: field 0 refers to a table whose field 3 is the name.
namespace LegacyUtm {
constexpr uint16_t named = field(0), name = field(3);
}

// Kind byte of a stored unit.
enum UnitKind : uint8_t { UnitLinear = 1, UnitAngular = 2, UnitScale = 3 };

// Type byte of a projection holder.
enum ProjectionType : uint8_t {
    ProjectionNone = 0,
    TransverseMercator = 1,
    LambertConicConformal1Sp = 2,
    LambertConicConformal2Sp = 3,
    CassiniSoldner = 4,
    PseudoMercator = 5,
    HotineObliqueMercatorA = 6,
    HotineObliqueMercatorB = 7,
    ObliqueStereographic = 8,
    Krovak = 9,
    TransverseMercatorSouthOriented = 10,
};

// Number of parameter fields of a projection member; 0 for an unknown type.
constexpr int projectionParameterCount(uint8_t type)
{
    switch (type) {
    case TransverseMercator:
    case LambertConicConformal1Sp:
    case ObliqueStereographic:
    case TransverseMercatorSouthOriented:
        return 5;
    case LambertConicConformal2Sp:
        return 6;
    case CassiniSoldner:
    case PseudoMercator:
        return 4;
    case HotineObliqueMercatorA:
    case HotineObliqueMercatorB:
    case Krovak:
        return 7;
    default:
        return 0;
    }
}

// Field id of the first parameter of a projection member.
constexpr int projectionFirstParameterId(uint8_t type)
{
    return type == Krovak ? 2 : 1;
}

// Type byte of the system and transformation holders of a project record.
enum CrsHolderType : uint8_t { HolderProjected = 1, HolderGeographic = 2 };
enum TransformHolderType : uint8_t { HolderSingle = 1, HolderConcatenated = 2 };
enum LegacyCrsType : uint8_t { LegacyTransverseMercatorType = 1, LegacyUtmType = 2 };

} // namespace crs::fb
