#include "crs/CrsTableVerifier.h"

#include "crs/CrsTables.h"
#include "io/base/LegacyBufferVerifier.h"

namespace crs::fb {

namespace {

using Verifier = LegacyBufferVerifier;

// Code, name, info and deprecated flag of an entity table.
bool verifyCommon(Verifier &v, uint64_t t, uint16_t code, uint16_t name, uint16_t info, uint16_t deprecated)
{
    return v.verifyField(t, code, 4) && v.verifyStringField(t, name) && v.verifyTableField(t, info, verifyEntityInfo)
           && v.verifyField(t, deprecated, 1);
}

bool verifyDoubles(Verifier &v, uint64_t t, int firstId, int count)
{
    for (int id = firstId; id < firstId + count; ++id) {
        if (!v.verifyField(t, field(id), 8))
            return false;
    }
    return true;
}

bool verifyParameters(Verifier &v, uint64_t t, int firstId, int count)
{
    for (int id = firstId; id < firstId + count; ++id) {
        if (!v.verifyTableField(t, field(id), verifyParameter))
            return false;
    }
    return true;
}

Verifier::TableCheck projectionMember(uint8_t type)
{
    const int count = projectionParameterCount(type);
    if (count == 0)
        return nullptr;
    const int first = projectionFirstParameterId(type);
    return [type, count, first](Verifier &v, uint64_t t) {
        return v.verifyField(t, Projection::memberCode, 4)
               && (type != Krovak || v.verifyField(t, Projection::krovakNorthOriented, 1))
               && verifyParameters(v, t, first, count);
    };
}

bool verifyLegacyEllipsoid(Verifier &v, uint64_t t)
{
    return verifyDoubles(v, t, 0, 2) && v.verifyStringField(t, LegacyEllipsoid::name);
}

bool verifyLegacyParameters(Verifier &v, uint64_t t)
{
    return verifyDoubles(v, t, 0, 5);
}

bool verifyLegacyUnit(Verifier &v, uint64_t t)
{
    return v.verifyField(t, LegacyUnit::custom, 1) && v.verifyField(t, LegacyUnit::factor, 8)
           && v.verifyStringField(t, LegacyUnit::name);
}

bool verifyLegacyTransverseMercatorCrs(Verifier &v, uint64_t t)
{
    using namespace LegacyTransverseMercatorCrs;
    return v.verifyTableField(t, ellipsoid, verifyLegacyEllipsoid)
           && v.verifyTableField(t, parameters, verifyLegacyParameters) && v.verifyTableField(t, unit, verifyLegacyUnit)
           && v.verifyStringField(t, name) && v.verifyStringField(t, identifier);
}

bool verifyLegacyUtm(Verifier &v, uint64_t t)
{
    return v.verifyTableField(t, LegacyUtm::named,
                              [](Verifier &v2, uint64_t named) { return v2.verifyStringField(named, LegacyUtm::name); });
}

} // namespace

bool verifyEntityInfo(Verifier &v, uint64_t t)
{
    return v.verifyStringField(t, EntityInfo::description) && v.verifyStringField(t, EntityInfo::remarks)
           && v.verifyStringField(t, EntityInfo::scope) && v.verifyStringField(t, EntityInfo::source);
}

bool verifyUnit(Verifier &v, uint64_t t)
{
    return verifyCommon(v, t, Unit::code, Unit::name, Unit::info, Unit::deprecated) && v.verifyField(t, Unit::kind, 1)
           && v.verifyField(t, Unit::factor, 8);
}

bool verifyAxis(Verifier &v, uint64_t t)
{
    return verifyCommon(v, t, Axis::code, Axis::name, Axis::info, Axis::deprecated)
           && v.verifyField(t, Axis::direction, 1) && v.verifyStringField(t, Axis::abbreviation)
           && v.verifyTableField(t, Axis::unit, verifyUnit);
}

bool verifyEllipsoid(Verifier &v, uint64_t t)
{
    return verifyCommon(v, t, Ellipsoid::code, Ellipsoid::name, Ellipsoid::info, Ellipsoid::deprecated)
           && v.verifyTableField(t, Ellipsoid::unit, verifyUnit) && verifyDoubles(v, t, 2, 3);
}

bool verifyPrimeMeridian(Verifier &v, uint64_t t)
{
    return verifyCommon(v, t, PrimeMeridian::code, PrimeMeridian::name, PrimeMeridian::info,
                        PrimeMeridian::deprecated)
           && v.verifyField(t, PrimeMeridian::longitude, 8);
}

bool verifyArea(Verifier &v, uint64_t t)
{
    return verifyCommon(v, t, Area::code, Area::name, Area::info, Area::deprecated) && verifyDoubles(v, t, 1, 4);
}

bool verifyDatum(Verifier &v, uint64_t t)
{
    return verifyCommon(v, t, Datum::code, Datum::name, Datum::info, Datum::deprecated)
           && v.verifyTableField(t, Datum::ellipsoid, verifyEllipsoid)
           && v.verifyTableField(t, Datum::primeMeridian, verifyPrimeMeridian)
           && v.verifyTableField(t, Datum::area, verifyArea);
}

bool verifyCoordinateSystem(Verifier &v, uint64_t t)
{
    using namespace CoordinateSystem;
    return verifyCommon(v, t, code, name, info, deprecated) && v.verifyTableField(t, axis1, verifyAxis)
           && v.verifyTableField(t, axis2, verifyAxis) && v.verifyTableField(t, axis3, verifyAxis);
}

bool verifyGeographicCrs(Verifier &v, uint64_t t)
{
    using namespace GeographicCrs;
    return verifyCommon(v, t, code, name, info, deprecated) && v.verifyTableField(t, area, verifyArea)
           && v.verifyTableField(t, coordinateSystem, verifyCoordinateSystem)
           && v.verifyTableField(t, datum, verifyDatum);
}

bool verifyParameter(Verifier &v, uint64_t t)
{
    return v.verifyField(t, Parameter::value, 8) && v.verifyTableField(t, Parameter::unit, verifyUnit);
}

bool verifyProjection(Verifier &v, uint64_t t)
{
    return v.verifyUnion(t, Projection::type, Projection::value, projectionMember);
}

bool verifyProjectedCrs(Verifier &v, uint64_t t)
{
    using namespace ProjectedCrs;
    return verifyCommon(v, t, code, name, info, deprecated) && v.verifyTableField(t, base, verifyGeographicCrs)
           && v.verifyTableField(t, coordinateSystem, verifyCoordinateSystem)
           && v.verifyTableField(t, projection, verifyProjection);
}

bool verifySingleTransform(Verifier &v, uint64_t t)
{
    using namespace SingleTransform;
    return verifyCommon(v, t, code, name, info, deprecated) && v.verifyTableField(t, source, verifyGeographicCrs)
           && v.verifyTableField(t, target, verifyGeographicCrs) && v.verifyTableField(t, area, verifyArea)
           && verifyParameters(v, t, 4, parameterCount);
}

bool verifyConcatTransform(Verifier &v, uint64_t t)
{
    using namespace ConcatTransform;
    return verifyCommon(v, t, code, name, info, deprecated) && v.verifyTableField(t, source, verifyGeographicCrs)
           && v.verifyTableField(t, target, verifyGeographicCrs) && v.verifyTableField(t, area, verifyArea)
           && v.verifyTableVectorField(t, steps, verifySingleTransform);
}

bool verifyDatabase(Verifier &v, uint64_t t)
{
    using namespace Database;
    return v.verifyTableVectorField(t, units, verifyUnit) && v.verifyTableVectorField(t, axes, verifyAxis)
           && v.verifyTableVectorField(t, ellipsoids, verifyEllipsoid)
           && v.verifyTableVectorField(t, primeMeridians, verifyPrimeMeridian)
           && v.verifyTableVectorField(t, areas, verifyArea) && v.verifyTableVectorField(t, datums, verifyDatum)
           && v.verifyTableVectorField(t, coordinateSystems, verifyCoordinateSystem)
           && v.verifyTableVectorField(t, singleTransforms, verifySingleTransform)
           && v.verifyTableVectorField(t, concatTransforms, verifyConcatTransform)
           && v.verifyTableVectorField(t, geographicCrs, verifyGeographicCrs)
           && v.verifyTableVectorField(t, projectedCrs, verifyProjectedCrs);
}

bool verifyUserCoordinateSystem(Verifier &v, uint64_t t)
{
    const auto crsHolder = [](Verifier &v2, uint64_t holder) {
        return v2.verifyUnion(holder, Holder::type, Holder::value, [](uint8_t type) -> Verifier::TableCheck {
            if (type == HolderProjected)
                return verifyProjectedCrs;
            if (type == HolderGeographic)
                return verifyGeographicCrs;
            return nullptr;
        });
    };
    const auto transformHolder = [](Verifier &v2, uint64_t holder) {
        return v2.verifyUnion(holder, Holder::type, Holder::value, [](uint8_t type) -> Verifier::TableCheck {
            if (type == HolderSingle)
                return verifySingleTransform;
            if (type == HolderConcatenated)
                return verifyConcatTransform;
            return nullptr;
        });
    };
    return v.verifyTableField(t, UserCoordinateSystem::crs, crsHolder)
           && v.verifyTableField(t, UserCoordinateSystem::transformation, transformHolder);
}

bool verifyLegacyCrs(Verifier &v, uint64_t t)
{
    return v.verifyUnion(t, Holder::type, Holder::value, [](uint8_t type) -> Verifier::TableCheck {
        if (type == LegacyTransverseMercatorType)
            return verifyLegacyTransverseMercatorCrs;
        if (type == LegacyUtmType)
            return verifyLegacyUtm;
        return nullptr;
    });
}

} // namespace crs::fb
