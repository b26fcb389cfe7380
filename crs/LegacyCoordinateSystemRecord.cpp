#include "crs/LegacyCoordinateSystemRecord.h"

#include "crs/CrsRegistry.h"
#include "crs/CrsTables.h"
#include "io/base/LegacyBufferBuilder.h"
#include "io/base/LegacyBufferTable.h"

#include <QStringList>

#include <limits>
#include <map>
#include <stdexcept>
#include <typeinfo>

namespace crs {

namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// The builder and the references already written for entities of one record.
struct WriteContext
{
    LegacyBufferBuilder &builder;
    std::map<const void *, uint64_t> memo;
};

uint64_t writeEntityInfo(LegacyBufferBuilder &b, const EntityInfo &info)
{
    const uint64_t source = b.createFlatbufferString(info.source);
    const uint64_t scope = b.createFlatbufferString(info.scope);
    const uint64_t remarks = b.createFlatbufferString(info.remarks);
    const uint64_t description = b.createFlatbufferString(info.description);
    const uint64_t start = b.startTable();
    b.addOffset(fb::EntityInfo::source, source);
    b.addOffset(fb::EntityInfo::scope, scope);
    b.addOffset(fb::EntityInfo::remarks, remarks);
    b.addOffset(fb::EntityInfo::description, description);
    return b.endTable(start);
}

// Runs write once per entity address of the record.
template <typename Write> uint64_t memoised(WriteContext &context, const void *entity, Write write)
{
    const auto it = context.memo.find(entity);
    if (it != context.memo.end())
        return it->second;
    const uint64_t reference = write();
    context.memo.emplace(entity, reference);
    return reference;
}

// Info and name of an entity, created before its references.
struct Head
{
    uint64_t info;
    uint64_t name;
};

Head writeHead(LegacyBufferBuilder &b, const Entity &entity)
{
    const uint64_t info = writeEntityInfo(b, entity.info());
    return Head{info, b.createFlatbufferString(entity.name())};
}

uint64_t writeUnit(WriteContext &c, const Unit &unit)
{
    return memoised(c, &unit, [&] {
        LegacyBufferBuilder &b = c.builder;
        namespace F = fb::Unit;
        const Head head = writeHead(b, unit);
        const uint8_t kind = unit.kind() == Unit::Linear    ? fb::UnitLinear
                             : unit.kind() == Unit::Angular ? fb::UnitAngular
                             : unit.kind() == Unit::Scale   ? fb::UnitScale
                                                            : 0;
        const uint64_t start = b.startTable();
        b.addScalar<double>(F::factor, unit.factor(), 0.0);
        b.addOffset(F::info, head.info);
        b.addOffset(F::name, head.name);
        b.addScalar<int32_t>(F::code, unit.code(), 0);
        b.addScalar<uint8_t>(F::deprecated, unit.isDeprecated(), 0);
        b.addScalar<uint8_t>(F::kind, kind, 0);
        return b.endTable(start);
    });
}

uint64_t writeAxis(WriteContext &c, const Axis &axis)
{
    return memoised(c, &axis, [&] {
        LegacyBufferBuilder &b = c.builder;
        namespace F = fb::Axis;
        const Head head = writeHead(b, axis);
        const uint64_t unit = writeUnit(c, axis.unit());
        const uint64_t abbreviation = b.createFlatbufferString(axis.abbreviation());
        const uint64_t start = b.startTable();
        b.addOffset(F::info, head.info);
        b.addOffset(F::name, head.name);
        b.addOffset(F::unit, unit);
        b.addOffset(F::abbreviation, abbreviation);
        b.addScalar<int32_t>(F::code, axis.code(), 0);
        b.addScalar<uint8_t>(F::deprecated, axis.isDeprecated(), 0);
        if (axis.direction() >= 1 && axis.direction() <= 6)
            b.addScalar<uint8_t>(F::direction, static_cast<uint8_t>(axis.direction()), 0);
        return b.endTable(start);
    });
}

// In metres over the null unit, with the semi-minor axis and no inverse flattening.
uint64_t writeEllipsoid(WriteContext &c, const Ellipsoid &ellipsoid)
{
    return memoised(c, &ellipsoid, [&] {
        LegacyBufferBuilder &b = c.builder;
        namespace F = fb::Ellipsoid;
        const Head head = writeHead(b, ellipsoid);
        const uint64_t unit = writeUnit(c, nullUnit);
        const uint64_t start = b.startTable();
        b.addScalar<double>(F::semiMinorAxis, ellipsoid.semiMinorAxis(), 0.0);
        b.addScalar<double>(F::inverseFlattening, kNan, 0.0);
        b.addScalar<double>(F::semiMajorAxis, ellipsoid.semiMajorAxis(), 0.0);
        b.addOffset(F::info, head.info);
        b.addOffset(F::name, head.name);
        b.addOffset(F::unit, unit);
        b.addScalar<int32_t>(F::code, ellipsoid.code(), 0);
        b.addScalar<uint8_t>(F::deprecated, ellipsoid.isDeprecated(), 0);
        return b.endTable(start);
    });
}

uint64_t writePrimeMeridian(WriteContext &c, const PrimeMeridian &meridian)
{
    return memoised(c, &meridian, [&] {
        LegacyBufferBuilder &b = c.builder;
        namespace F = fb::PrimeMeridian;
        const Head head = writeHead(b, meridian);
        const uint64_t start = b.startTable();
        b.addScalar<double>(F::longitude, meridian.greenwichLongitude(), 0.0);
        b.addOffset(F::info, head.info);
        b.addOffset(F::name, head.name);
        b.addScalar<int32_t>(F::code, meridian.code(), 0);
        b.addScalar<uint8_t>(F::deprecated, meridian.isDeprecated(), 0);
        return b.endTable(start);
    });
}

uint64_t writeArea(WriteContext &c, const Area &area)
{
    return memoised(c, &area, [&] {
        LegacyBufferBuilder &b = c.builder;
        namespace F = fb::Area;
        const Head head = writeHead(b, area);
        const uint64_t start = b.startTable();
        b.addScalar<double>(F::west, area.west(), 0.0);
        b.addScalar<double>(F::east, area.east(), 0.0);
        b.addScalar<double>(F::south, area.south(), 0.0);
        b.addScalar<double>(F::north, area.north(), 0.0);
        b.addOffset(F::info, head.info);
        b.addOffset(F::name, head.name);
        b.addScalar<int32_t>(F::code, area.code(), 0);
        b.addScalar<uint8_t>(F::deprecated, area.isDeprecated(), 0);
        return b.endTable(start);
    });
}

uint64_t writeCoordinateSystem(WriteContext &c, const CoordinateSystem &cs)
{
    return memoised(c, &cs, [&] {
        LegacyBufferBuilder &b = c.builder;
        namespace F = fb::CoordinateSystem;
        const Head head = writeHead(b, cs);
        const uint64_t axis3 = writeAxis(c, cs.axis(2));
        const uint64_t axis2 = writeAxis(c, cs.axis(1));
        const uint64_t axis1 = writeAxis(c, cs.axis(0));
        const uint64_t start = b.startTable();
        b.addOffset(F::info, head.info);
        b.addOffset(F::name, head.name);
        b.addOffset(F::axis3, axis3);
        b.addOffset(F::axis2, axis2);
        b.addOffset(F::axis1, axis1);
        b.addScalar<int32_t>(F::code, cs.code(), 0);
        b.addScalar<uint8_t>(F::deprecated, cs.isDeprecated(), 0);
        return b.endTable(start);
    });
}

uint64_t writeDatum(WriteContext &c, const Datum &datum)
{
    return memoised(c, &datum, [&] {
        LegacyBufferBuilder &b = c.builder;
        namespace F = fb::Datum;
        const Head head = writeHead(b, datum);
        const uint64_t area = writeArea(c, datum.area());
        const uint64_t meridian = writePrimeMeridian(c, datum.primeMeridian());
        const uint64_t ellipsoid = writeEllipsoid(c, datum.ellipsoid());
        const uint64_t start = b.startTable();
        b.addOffset(F::info, head.info);
        b.addOffset(F::name, head.name);
        b.addOffset(F::area, area);
        b.addOffset(F::primeMeridian, meridian);
        b.addOffset(F::ellipsoid, ellipsoid);
        b.addScalar<int32_t>(F::code, datum.code(), 0);
        b.addScalar<uint8_t>(F::deprecated, datum.isDeprecated(), 0);
        return b.endTable(start);
    });
}

uint64_t writeGeographicCoordinateSystem(WriteContext &c, const GeographicCoordinateSystem &system)
{
    return memoised(c, &system, [&] {
        LegacyBufferBuilder &b = c.builder;
        namespace F = fb::GeographicCrs;
        const Head head = writeHead(b, system);
        const uint64_t datum = writeDatum(c, system.datum());
        const uint64_t cs = writeCoordinateSystem(c, system.coordinateSystem());
        const uint64_t area = writeArea(c, system.area());
        const uint64_t start = b.startTable();
        b.addOffset(F::info, head.info);
        b.addOffset(F::name, head.name);
        b.addOffset(F::datum, datum);
        b.addOffset(F::coordinateSystem, cs);
        b.addOffset(F::area, area);
        b.addScalar<int32_t>(F::code, system.code(), 0);
        b.addScalar<uint8_t>(F::deprecated, system.isDeprecated(), 0);
        return b.endTable(start);
    });
}

// A member of the given values (their parameter fields from the first id).
uint64_t writeProjectionMember(LegacyBufferBuilder &b, int32_t code, std::initializer_list<double> values)
{
    std::vector<uint64_t> parameters(values.size());
    for (size_t i = values.size(); i > 0; --i)
        parameters[i - 1] = fb::CreateParameter(b, 0, values.begin()[i - 1]);
    const uint64_t start = b.startTable();
    for (size_t i = parameters.size(); i > 0; --i)
        b.addOffset(fb::field(static_cast<int>(i)), parameters[i - 1]);
    b.addScalar<int32_t>(fb::Projection::memberCode, code, 0);
    return b.endTable(start);
}

// Types 1 to 4 only; 0 for any other method. Exact classes: the
// oblique-stereographic and south-oriented methods are others.
uint64_t writeProjection(LegacyBufferBuilder &b, const ProjectionMethod *method)
{
    if (!method)
        return 0;
    const std::type_info &type = typeid(*method);
    if (type == typeid(TransverseMercatorProjection)) {
        const auto &m = static_cast<const TransverseMercatorProjection &>(*method);
        const uint64_t member = writeProjectionMember(
            b, m.code(),
            {m.latitudeOfNaturalOrigin(), m.longitudeOfNaturalOrigin(), m.scaleFactorAtNaturalOrigin(),
             m.falseEasting(), m.falseNorthing()});
        return fb::CreateProjection(b, fb::TransverseMercator, member);
    }
    if (type == typeid(LambertConicConformal1SpProjection)) {
        const auto &m = static_cast<const LambertConicConformalProjection &>(*method);
        const uint64_t member = writeProjectionMember(b, m.code(),
                                                      {m.latitudeOfFalseOrigin(), m.longitudeOfFalseOrigin(),
                                                       m.scaleFactor(), m.falseEasting(), m.falseNorthing()});
        return fb::CreateProjection(b, fb::LambertConicConformal1Sp, member);
    }
    if (type == typeid(LambertConicConformal2SpProjection)) {
        const auto &m = static_cast<const LambertConicConformalProjection &>(*method);
        const uint64_t member = writeProjectionMember(
            b, m.code(),
            {m.latitudeOf1stStandardParallel(), m.latitudeOf2ndStandardParallel(), m.latitudeOfFalseOrigin(),
             m.longitudeOfFalseOrigin(), m.falseEasting(), m.falseNorthing()});
        return fb::CreateProjection(b, fb::LambertConicConformal2Sp, member);
    }
    if (type == typeid(CassiniSoldnerProjection)) {
        const auto &m = static_cast<const CassiniSoldnerProjection &>(*method);
        const uint64_t member = writeProjectionMember(
            b, m.code(), {m.latitudeOfNaturalOrigin(), m.longitudeOfNaturalOrigin(), m.falseEasting(), m.falseNorthing()});
        return fb::CreateProjection(b, fb::CassiniSoldner, member);
    }
    return 0;
}

uint64_t writeProjectedCoordinateSystem(WriteContext &c, const ProjectedCoordinateSystem &system)
{
    return memoised(c, &system, [&] {
        LegacyBufferBuilder &b = c.builder;
        namespace F = fb::ProjectedCrs;
        const Head head = writeHead(b, system);
        const uint64_t projection = writeProjection(b, system.projection().get());
        const uint64_t cs = writeCoordinateSystem(c, system.coordinateSystem());
        const uint64_t base = writeGeographicCoordinateSystem(c, system.base());
        const uint64_t start = b.startTable();
        b.addOffset(F::info, head.info);
        b.addOffset(F::name, head.name);
        b.addOffset(F::projection, projection);
        b.addOffset(F::coordinateSystem, cs);
        b.addOffset(F::base, base);
        b.addScalar<int32_t>(F::code, system.code(), 0);
        b.addScalar<uint8_t>(F::deprecated, system.isDeprecated(), 0);
        return b.endTable(start);
    });
}

// The transformation holder: code, name, info, deprecated flag and, for a
// single transformation, its seven values without units.
uint64_t writeTransformation(LegacyBufferBuilder &b, const TransformOperationBase &transformation)
{
    const auto *single = dynamic_cast<const SingleTransformOperation *>(&transformation);
    const auto *concat = dynamic_cast<const ConcatTransformOperation *>(&transformation);
    if (!single && !concat)
        return 0;
    const Head head = writeHead(b, transformation);
    uint64_t member;
    if (single) {
        namespace F = fb::SingleTransform;
        const std::array<double, 7> values = single->parameters();
        std::array<uint64_t, 7> parameters{};
        for (size_t i = values.size(); i > 0; --i)
            parameters[i - 1] = fb::CreateParameter(b, 0, values[i - 1]);
        const uint64_t start = b.startTable();
        b.addOffset(F::info, head.info);
        b.addOffset(F::name, head.name);
        for (size_t i = parameters.size(); i > 0; --i)
            b.addOffset(static_cast<uint16_t>(F::firstParameter + 2 * (i - 1)), parameters[i - 1]);
        b.addScalar<int32_t>(F::code, single->code(), 0);
        b.addScalar<uint8_t>(F::deprecated, single->isDeprecated(), 0);
        member = b.endTable(start);
    } else {
        namespace F = fb::ConcatTransform;
        const uint64_t start = b.startTable();
        b.addOffset(F::info, head.info);
        b.addOffset(F::name, head.name);
        b.addScalar<int32_t>(F::code, concat->code(), 0);
        b.addScalar<uint8_t>(F::deprecated, concat->isDeprecated(), 0);
        member = b.endTable(start);
    }
    const uint64_t start = b.startTable();
    b.addOffset(fb::Holder::value, member);
    b.addScalar<uint8_t>(fb::Holder::type, single ? fb::HolderSingle : fb::HolderConcatenated, 0);
    return b.endTable(start);
}

// The member code of a holder (a null table or no member gives nothing).
bool holderCode(const LegacyBufferTable &holder, uint8_t &type, int32_t &code)
{
    if (holder.isNull())
        return false;
    type = holder.scalar<uint8_t>(fb::Holder::type, 0);
    const LegacyBufferTable member = holder.table(fb::Holder::value);
    if (member.isNull())
        return false;
    code = member.scalar<int32_t>(fb::field(0), 0);
    return true;
}

// "<authority>:<decimal code>" split at ":", or nothing. SR-ORG 7096 is EPSG 3787.
bool splitIdentifier(const QString &identifier, QString &authority, int &code)
{
    const QStringList parts = identifier.split(QLatin1Char(':'));
    if (parts.size() != 2)
        return false;
    bool ok = false;
    code = parts.at(1).toInt(&ok, 10);
    if (!ok)
        return false;
    authority = parts.at(0);
    if (authority == QLatin1String("SR-ORG") && code == 7096) {
        authority = QStringLiteral("EPSG");
        code = 3787;
    }
    return true;
}

} // namespace

namespace fb {

uint64_t CreateParameter(LegacyBufferBuilder &builder, uint64_t unit, double value)
{
    const uint64_t start = builder.startTable();
    builder.addScalar<double>(Parameter::value, value, 0.0);
    builder.addOffset(Parameter::unit, unit);
    return builder.endTable(start);
}

uint64_t CreateProjection(LegacyBufferBuilder &builder, uint8_t type, uint64_t member)
{
    const uint64_t start = builder.startTable();
    builder.addOffset(Projection::value, member);
    builder.addScalar<uint8_t>(Projection::type, type, 0);
    return builder.endTable(start);
}

} // namespace fb

uint64_t writeUserCoordinateSystem(LegacyBufferBuilder &builder, const UserCoordinateSystem &userCoordinateSystem)
{
    const CoordinateReferenceSystem *system = userCoordinateSystem.crs.get();
    const auto *projected = dynamic_cast<const ProjectedCoordinateSystem *>(system);
    const auto *geographic = dynamic_cast<const GeographicCoordinateSystem *>(system);
    if (!projected && !geographic)
        return 0;
    const TransformOperationBase &transformation =
        userCoordinateSystem.transformation ? *userCoordinateSystem.transformation : system->defaultTransformation();
    const uint64_t transformationHolder = writeTransformation(builder, transformation);
    WriteContext context{builder, {}};
    const uint64_t member = projected ? writeProjectedCoordinateSystem(context, *projected)
                                      : writeGeographicCoordinateSystem(context, *geographic);
    uint64_t start = builder.startTable();
    builder.addOffset(fb::Holder::value, member);
    builder.addScalar<uint8_t>(fb::Holder::type, projected ? fb::HolderProjected : fb::HolderGeographic, 0);
    const uint64_t crsHolder = builder.endTable(start);
    start = builder.startTable();
    builder.addOffset(fb::UserCoordinateSystem::transformation, transformationHolder);
    builder.addOffset(fb::UserCoordinateSystem::crs, crsHolder);
    return builder.endTable(start);
}

uint64_t writeLegacyCrs(LegacyBufferBuilder &builder, const UserCoordinateSystem &userCoordinateSystem)
{
    const auto *system = dynamic_cast<const ProjectedCoordinateSystem *>(userCoordinateSystem.crs.get());
    if (!system || !system->projection() || typeid(*system->projection()) != typeid(TransverseMercatorProjection))
        return 0;
    const Ellipsoid &ellipsoid = system->base().datum().ellipsoid();
    if (ellipsoid.flattening() == 0.0)
        return 0;
    const auto &projection = static_cast<const TransverseMercatorProjection &>(*system->projection());
    LegacyBufferBuilder &b = builder;

    const uint64_t ellipsoidName = b.createFlatbufferString(ellipsoid.name());
    uint64_t start = b.startTable();
    b.addScalar<double>(fb::LegacyEllipsoid::inverseFlattening, 1.0 / ellipsoid.flattening(), 0.0);
    b.addScalar<double>(fb::LegacyEllipsoid::semiMajorAxis, ellipsoid.semiMajorAxis(), 0.0);
    b.addOffset(fb::LegacyEllipsoid::name, ellipsoidName);
    const uint64_t ellipsoidTable = b.endTable(start);

    namespace P = fb::LegacyTransverseMercatorParameters;
    start = b.startTable();
    b.addScalar<double>(P::latitudeOfOrigin, projection.latitudeOfNaturalOrigin(), 0.0);
    b.addScalar<double>(P::centralMeridian, projection.longitudeOfNaturalOrigin(), 0.0);
    b.addScalar<double>(P::scaleFactor, projection.scaleFactorAtNaturalOrigin(), 0.0);
    b.addScalar<double>(P::falseNorthing, projection.falseNorthing(), 0.0);
    b.addScalar<double>(P::falseEasting, projection.falseEasting(), 0.0);
    const uint64_t parameters = b.endTable(start);

    const Unit &unit = system->coordinateSystem().axis(0).unit();
    if (&unit != &system->coordinateSystem().axis(1).unit())
        throw std::runtime_error("Unit mismatch");
    const uint64_t unitName = b.createFlatbufferString(unit.name());
    start = b.startTable();
    b.addScalar<double>(fb::LegacyUnit::factor, unit.factor(), 0.0);
    b.addOffset(fb::LegacyUnit::name, unitName);
    if (unit.factor() != 1.0)
        b.addScalar<uint8_t>(fb::LegacyUnit::custom, 1, 0);
    const uint64_t unitTable = b.endTable(start);

    namespace T = fb::LegacyTransverseMercatorCrs;
    const uint64_t identifier = b.createFlatbufferString(epsgIdentifier(*system));
    const uint64_t name = b.createFlatbufferString(system->name());
    start = b.startTable();
    b.addOffset(T::identifier, identifier);
    b.addOffset(T::name, name);
    b.addOffset(T::unit, unitTable);
    b.addOffset(T::parameters, parameters);
    b.addOffset(T::ellipsoid, ellipsoidTable);
    const uint64_t member = b.endTable(start);

    start = b.startTable();
    b.addOffset(fb::Holder::value, member);
    b.addScalar<uint8_t>(fb::Holder::type, fb::LegacyTransverseMercatorType, 0);
    return b.endTable(start);
}

std::shared_ptr<const ProjectedCoordinateSystem> findProjectedCoordinateSystem(int32_t code)
{
    return registry().findProjected(code);
}

std::shared_ptr<GeographicCoordinateSystem> copyGeographicCoordinateSystem(int32_t code)
{
    const auto &systems = registry().geographicCoordinateSystems;
    const auto it = systems.find(code);
    if (it == systems.end())
        return nullptr;
    return std::make_shared<GeographicCoordinateSystem>(it->second);
}

std::shared_ptr<const TransformOperationBase> findTransformation(const GeographicCoordinateSystem &geographicSystem,
                                                                 int32_t code)
{
    for (const TransformOperationBase *transformation : geographicSystem.transformations()) {
        if (transformation->code() == code)
            return cloneTransformation(transformation);
    }
    return cloneTransformation(&geographicSystem.defaultTransformation());
}

std::shared_ptr<UserCoordinateSystem> readCoordinateSystemRecord(const LegacyBufferTable &record,
                                                                 const LegacyBufferTable &legacyRecord)
{
    if (!record.isNull())
        return readUserCoordinateSystem(record);
    if (!legacyRecord.isNull())
        return readLegacyCrs(legacyRecord);
    return nullptr;
}

std::shared_ptr<UserCoordinateSystem> readUserCoordinateSystem(const LegacyBufferTable &record)
{
    if (record.isNull())
        return nullptr;
    auto result = std::make_shared<UserCoordinateSystem>();
    uint8_t type = 0;
    int32_t code = 0;
    if (holderCode(record.table(fb::UserCoordinateSystem::crs), type, code)) {
        if (type == fb::HolderProjected)
            result->crs = findProjectedCoordinateSystem(code);
        else if (type == fb::HolderGeographic)
            result->crs = copyGeographicCoordinateSystem(code);
    }
    const LegacyBufferTable operation = record.table(fb::UserCoordinateSystem::transformation);
    if (result->crs && !operation.isNull()) {
        const uint8_t operationType = operation.scalar<uint8_t>(fb::Holder::type, 0);
        if (operationType == fb::HolderSingle || operationType == fb::HolderConcatenated) {
            int32_t operationCode = identityTransformation.code();
            uint8_t ignored;
            holderCode(operation, ignored, operationCode);
            result->transformation = findTransformation(result->crs->geographicBase(), operationCode);
        }
    }
    return result;
}

std::shared_ptr<UserCoordinateSystem> readLegacyCrs(const LegacyBufferTable &legacyRecord)
{
    if (legacyRecord.isNull())
        return nullptr;
    auto result = std::make_shared<UserCoordinateSystem>();
    const uint8_t type = legacyRecord.scalar<uint8_t>(fb::Holder::type, 0);
    const LegacyBufferTable member = legacyRecord.table(fb::Holder::value);
    if (member.isNull())
        return result;
    if (type == fb::LegacyTransverseMercatorType) {
        QString authority;
        int code = 0;
        if (splitIdentifier(member.string(fb::LegacyTransverseMercatorCrs::identifier), authority, code)
            && authority == QLatin1String("EPSG"))
            result->crs = findProjectedCoordinateSystem(code);
    } else if (type == fb::LegacyUtmType) {
        const LegacyBufferTable named = member.table(fb::LegacyUtm::named);
        const QString name = named.isNull() ? QString() : named.string(fb::LegacyUtm::name);
        const QString word = name.split(QLatin1Char(' ')).last();
        const char hemisphere = word.isEmpty() ? 0 : word.back().toUpper().toLatin1();
        const int base = hemisphere == 'N' ? 32600 : hemisphere == 'S' ? 32700 : 0;
        bool ok = false;
        const int zone = word.left(word.size() - 1).toInt(&ok, 10);
        if (base != 0 && ok && zone >= 1 && zone <= 60)
            result->crs = findProjectedCoordinateSystem(base + zone);
    }
    return result;
}

std::shared_ptr<UserCoordinateSystem> readLegacyCoordinateSystem(const LegacyBufferTable &record,
                                                                 const QString &identifier)
{
    if (!record.isNull())
        return readUserCoordinateSystem(record);
    QString authority;
    int code = 0;
    if (!splitIdentifier(identifier, authority, code) || authority != QLatin1String("EPSG"))
        return nullptr;
    auto result = std::make_shared<UserCoordinateSystem>();
    result->crs = findProjectedCoordinateSystem(code);
    if (!result->crs)
        result->crs = copyGeographicCoordinateSystem(code);
    return result->crs ? result : nullptr;
}

StoredCodes readStoredCodes(const LegacyBufferTable &record)
{
    StoredCodes codes;
    if (record.isNull())
        return codes;
    uint8_t type = 0;
    holderCode(record.table(fb::UserCoordinateSystem::crs), type, codes.system);
    holderCode(record.table(fb::UserCoordinateSystem::transformation), type, codes.transformation);
    return codes;
}

} // namespace crs
