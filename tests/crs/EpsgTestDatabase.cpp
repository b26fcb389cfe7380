#include "tests/crs/EpsgTestDatabase.h"

#include "crs/CrsTables.h"

namespace korvenda::test {

namespace fb = crs::fb;

uint64_t EpsgTestDatabase::file(size_t vector, uint64_t table)
{
    mVectors[vector].push_back(table);
    return table;
}

uint64_t EpsgTestDatabase::unit(int code, uint8_t kind, double factor, const QString &name)
{
    const uint64_t nameString = mBuilder.createFlatbufferString(name);
    const uint64_t start = mBuilder.startTable();
    mBuilder.addScalar<int32_t>(fb::Unit::code, code, 0);
    mBuilder.addScalar<uint8_t>(fb::Unit::kind, kind, 0);
    mBuilder.addScalar<double>(fb::Unit::factor, factor, 0.0);
    mBuilder.addOffset(fb::Unit::name, nameString);
    return file(0, mBuilder.endTable(start));
}

uint64_t EpsgTestDatabase::axis(int code, uint8_t direction, uint64_t unit, const QString &abbreviation)
{
    const uint64_t abbreviationString = mBuilder.createFlatbufferString(abbreviation);
    const uint64_t start = mBuilder.startTable();
    mBuilder.addScalar<int32_t>(fb::Axis::code, code, 0);
    mBuilder.addScalar<uint8_t>(fb::Axis::direction, direction, 0);
    mBuilder.addOffset(fb::Axis::unit, unit);
    mBuilder.addOffset(fb::Axis::abbreviation, abbreviationString);
    return file(1, mBuilder.endTable(start));
}

uint64_t EpsgTestDatabase::ellipsoid(int code, uint64_t unit, std::optional<double> semiMajor,
                                     std::optional<double> inverseFlattening, std::optional<double> semiMinor)
{
    mBuilder.setForceDefaults(true);
    const uint64_t start = mBuilder.startTable();
    mBuilder.addScalar<int32_t>(fb::Ellipsoid::code, code, 0);
    mBuilder.addOffset(fb::Ellipsoid::unit, unit);
    if (semiMajor)
        mBuilder.addScalar<double>(fb::Ellipsoid::semiMajorAxis, *semiMajor, 0.0);
    if (inverseFlattening)
        mBuilder.addScalar<double>(fb::Ellipsoid::inverseFlattening, *inverseFlattening, 0.0);
    if (semiMinor)
        mBuilder.addScalar<double>(fb::Ellipsoid::semiMinorAxis, *semiMinor, 0.0);
    const uint64_t table = mBuilder.endTable(start);
    mBuilder.setForceDefaults(false);
    return file(2, table);
}

uint64_t EpsgTestDatabase::primeMeridian(int code, double longitude)
{
    const uint64_t start = mBuilder.startTable();
    mBuilder.addScalar<int32_t>(fb::PrimeMeridian::code, code, 0);
    mBuilder.addScalar<double>(fb::PrimeMeridian::longitude, longitude, 0.0);
    return file(3, mBuilder.endTable(start));
}

uint64_t EpsgTestDatabase::area(int code, double north, double south, double east, double west)
{
    const uint64_t start = mBuilder.startTable();
    mBuilder.addScalar<int32_t>(fb::Area::code, code, 0);
    mBuilder.addScalar<double>(fb::Area::north, north, 0.0);
    mBuilder.addScalar<double>(fb::Area::south, south, 0.0);
    mBuilder.addScalar<double>(fb::Area::east, east, 0.0);
    mBuilder.addScalar<double>(fb::Area::west, west, 0.0);
    return file(4, mBuilder.endTable(start));
}

uint64_t EpsgTestDatabase::datum(int code, uint64_t ellipsoid, uint64_t primeMeridian, uint64_t area)
{
    const uint64_t start = mBuilder.startTable();
    mBuilder.addScalar<int32_t>(fb::Datum::code, code, 0);
    mBuilder.addOffset(fb::Datum::ellipsoid, ellipsoid);
    mBuilder.addOffset(fb::Datum::primeMeridian, primeMeridian);
    mBuilder.addOffset(fb::Datum::area, area);
    return file(5, mBuilder.endTable(start));
}

uint64_t EpsgTestDatabase::coordinateSystem(int code, uint64_t axis1, uint64_t axis2, uint64_t axis3)
{
    const uint64_t start = mBuilder.startTable();
    mBuilder.addScalar<int32_t>(fb::CoordinateSystem::code, code, 0);
    mBuilder.addOffset(fb::CoordinateSystem::axis1, axis1);
    mBuilder.addOffset(fb::CoordinateSystem::axis2, axis2);
    mBuilder.addOffset(fb::CoordinateSystem::axis3, axis3);
    return file(6, mBuilder.endTable(start));
}

uint64_t EpsgTestDatabase::geographic(int code, uint64_t area, uint64_t coordinateSystem, uint64_t datum,
                                      const QString &name)
{
    const uint64_t nameString = mBuilder.createFlatbufferString(name);
    const uint64_t start = mBuilder.startTable();
    mBuilder.addScalar<int32_t>(fb::GeographicCrs::code, code, 0);
    mBuilder.addOffset(fb::GeographicCrs::area, area);
    mBuilder.addOffset(fb::GeographicCrs::coordinateSystem, coordinateSystem);
    mBuilder.addOffset(fb::GeographicCrs::datum, datum);
    mBuilder.addOffset(fb::GeographicCrs::name, nameString);
    return file(9, mBuilder.endTable(start));
}

uint64_t EpsgTestDatabase::parameter(double value, uint64_t unit)
{
    const uint64_t start = mBuilder.startTable();
    mBuilder.addScalar<double>(fb::Parameter::value, value, 0.0);
    mBuilder.addOffset(fb::Parameter::unit, unit);
    return mBuilder.endTable(start);
}

uint64_t EpsgTestDatabase::single(int code, uint64_t source, uint64_t target, uint64_t area,
                                  const std::vector<uint64_t> &parameters)
{
    const uint64_t start = mBuilder.startTable();
    mBuilder.addScalar<int32_t>(fb::SingleTransform::code, code, 0);
    mBuilder.addOffset(fb::SingleTransform::source, source);
    mBuilder.addOffset(fb::SingleTransform::target, target);
    mBuilder.addOffset(fb::SingleTransform::area, area);
    for (size_t i = 0; i < parameters.size(); ++i)
        mBuilder.addOffset(static_cast<uint16_t>(fb::SingleTransform::firstParameter + 2 * i), parameters[i]);
    return file(7, mBuilder.endTable(start));
}

uint64_t EpsgTestDatabase::concat(int code, uint64_t source, uint64_t target, uint64_t area,
                                  const std::vector<uint64_t> &steps)
{
    const uint64_t stepVector = mBuilder.createOffsetVector(steps.data(), steps.size());
    const uint64_t start = mBuilder.startTable();
    mBuilder.addScalar<int32_t>(fb::ConcatTransform::code, code, 0);
    mBuilder.addOffset(fb::ConcatTransform::source, source);
    mBuilder.addOffset(fb::ConcatTransform::target, target);
    mBuilder.addOffset(fb::ConcatTransform::area, area);
    mBuilder.addOffset(fb::ConcatTransform::steps, stepVector);
    return file(8, mBuilder.endTable(start));
}

uint64_t EpsgTestDatabase::projection(uint8_t type, const std::vector<uint64_t> &parameters, bool northOriented)
{
    uint64_t start = mBuilder.startTable();
    const int first = fb::projectionFirstParameterId(type);
    for (size_t i = 0; i < parameters.size(); ++i)
        mBuilder.addOffset(fb::field(first + static_cast<int>(i)), parameters[i]);
    if (northOriented)
        mBuilder.addScalar<uint8_t>(fb::Projection::krovakNorthOriented, 1, 0);
    const uint64_t member = mBuilder.endTable(start);
    start = mBuilder.startTable();
    mBuilder.addOffset(fb::Projection::value, member);
    mBuilder.addScalar<uint8_t>(fb::Projection::type, type, 0);
    return mBuilder.endTable(start);
}

uint64_t EpsgTestDatabase::projected(int code, uint64_t base, uint64_t coordinateSystem, uint64_t projection)
{
    const uint64_t start = mBuilder.startTable();
    mBuilder.addScalar<int32_t>(fb::ProjectedCrs::code, code, 0);
    mBuilder.addOffset(fb::ProjectedCrs::base, base);
    mBuilder.addOffset(fb::ProjectedCrs::coordinateSystem, coordinateSystem);
    mBuilder.addOffset(fb::ProjectedCrs::projection, projection);
    return file(10, mBuilder.endTable(start));
}

QByteArray EpsgTestDatabase::finish()
{
    uint64_t vectors[11];
    for (int i = 10; i >= 0; --i)
        vectors[i] = mBuilder.createOffsetVector(mVectors[i].data(), mVectors[i].size());
    const uint64_t start = mBuilder.startTable();
    for (int i = 0; i < 11; ++i)
        mBuilder.addOffset(fb::field(i), vectors[i]);
    mBuilder.finish(mBuilder.endTable(start));
    return QByteArray(reinterpret_cast<const char *>(mBuilder.data()), static_cast<int>(mBuilder.size()));
}

EpsgTestDatabase &EpsgTestDatabase::withWgs84()
{
    metre = unit(9001, fb::UnitLinear, 1.0, QStringLiteral("metre"));
    degree = unit(9102, fb::UnitAngular, 0.0174532925199433, QStringLiteral("degree"));
    arcSecond = unit(9104, fb::UnitAngular, 4.84813681109536e-06, QStringLiteral("arc-second"));
    ppm = unit(9202, fb::UnitScale, 1e-06, QStringLiteral("parts per million"));
    const uint64_t lat = axis(106, 1, degree, QStringLiteral("Lat"));
    const uint64_t lon = axis(107, 3, degree, QStringLiteral("Lon"));
    const uint64_t easting = axis(1, 3, metre, QStringLiteral("E"));
    const uint64_t northing = axis(2, 1, metre, QStringLiteral("N"));
    const uint64_t wgs84Ellipsoid = ellipsoid(7030, metre, 6378137.0, 298.257223563, std::nullopt);
    const uint64_t greenwich = primeMeridian(8901, 0.0);
    wgs84Area = area(1262, 90, -90, 180, -180);
    wgs84Datum = datum(6326, wgs84Ellipsoid, greenwich, wgs84Area);
    latLon = coordinateSystem(6422, lat, lon);
    eastNorth = coordinateSystem(4400, easting, northing);
    wgs84 = geographic(4326, wgs84Area, latLon, wgs84Datum, QStringLiteral("WGS 84"));
    return *this;
}

} // namespace korvenda::test
