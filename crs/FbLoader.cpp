#include "crs/FbLoader.h"

#include "core/ResourceRegistration.h"
#include "crs/CrsTableVerifier.h"
#include "crs/CrsTables.h"
#include "io/base/LegacyBufferTable.h"
#include "io/base/LegacyBufferVerifier.h"

#include <QFile>

#include <cmath>
#include <cstdio>
#include <limits>
#include <mutex>

namespace crs {

namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

bool isFinite(double value)
{
    return std::fabs(value) <= std::numeric_limits<double>::max();
}

template <typename T> const T &lookup(const std::map<int32_t, T> &table, const LegacyBufferTable &reference)
{
    return table.at(reference.scalar<int32_t>(fb::field(0), 0));
}

// Calls read for every element of a root vector (an absent vector has none).
template <typename Read> void forEachRecord(const LegacyBufferTable &root, uint16_t voffset, Read read)
{
    const uint64_t count = root.vector(voffset).size;
    for (uint64_t i = 0; i < count; ++i)
        read(root.tableAt(voffset, i));
}

// A required reference; its absence fails the load with the kind's message.
LegacyBufferTable required(const LegacyBufferTable &table, uint16_t voffset, const char *message)
{
    const LegacyBufferTable target = table.table(voffset);
    if (target.isNull())
        throw FbLoader::Exception(QString::fromLatin1(message));
    return target;
}

struct Common
{
    int32_t code;
    QString name;
    EntityInfo info;
    bool deprecated;
};

Common readCommon(const LegacyBufferTable &t, uint16_t name, uint16_t info, uint16_t deprecated)
{
    return Common{t.scalar<int32_t>(fb::field(0), 0), t.string(name), readEntityInfo(t.table(info)),
                  t.scalar<uint8_t>(deprecated, 0) != 0};
}

} // namespace

FbLoader::Exception::Exception(const QString &message) : mMessage(message.toStdString())
{
    std::fprintf(stderr, "%s\n", mMessage.c_str());
    std::fflush(stderr);
}

EntityInfo readEntityInfo(const LegacyBufferTable &table)
{
    if (table.isNull())
        return EntityInfo();
    return EntityInfo{table.string(fb::EntityInfo::description), table.string(fb::EntityInfo::remarks),
                      table.string(fb::EntityInfo::scope), table.string(fb::EntityInfo::source)};
}

bool loadEpsgDatabase()
{
    static bool loaded = false;
    static std::once_flag once;
    std::call_once(once, [] {
        try {
            FbLoader loader;
            loaded = true;
        } catch (const FbLoader::Exception &) {
        } catch (const std::exception &error) {
            std::fprintf(stderr, "EPSG database load failed: %s\n", error.what());
        }
    });
    return loaded;
}

FbLoader::FbLoader() : mRegistry(registry())
{
    ensureResourcesRegistered();
    QFile file(QStringLiteral(":/coordsys/epsg-db"));
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Could not open EPSG database from resources"));
    load(file.readAll());
}

FbLoader::FbLoader(const QByteArray &buffer, Registry &registry) : mRegistry(registry)
{
    load(buffer);
}

void FbLoader::load(const QByteArray &buffer)
{
    const auto *bytes = reinterpret_cast<const uint8_t *>(buffer.constData());
    LegacyBufferVerifier verifier(bytes, static_cast<uint64_t>(buffer.size()), 64, 1000000);
    if (!verifier.verifyBuffer(fb::verifyDatabase))
        throw Exception(QStringLiteral("EPSG database file is invalid"));
    const LegacyBufferTable root = LegacyBufferTable::root(bytes);
    loadUnits(root);
    loadAxes(root);
    loadEllipsoids(root);
    loadPrimeMeridians(root);
    loadAreas(root);
    loadDatums(root);
    loadCoordinateSystems(root);
    loadGeographicSystems(root);
    loadTransformOperations(root);
    loadConcatOperations(root);
    loadProjectedSystems(root);
    assignTransformations();
}

void FbLoader::loadUnits(const LegacyBufferTable &root)
{
    using namespace fb::Unit;
    forEachRecord(root, fb::Database::units, [this](const LegacyBufferTable &t) {
        const uint8_t kind = t.scalar<uint8_t>(fb::Unit::kind, 0);
        if (kind < 1 || kind > 3)
            throw Exception(QStringLiteral("Invalid unit"));
        Common c = readCommon(t, name, info, deprecated);
        const int32_t modelKind = kind == fb::UnitScale ? int32_t(crs::Unit::Scale) : int32_t(kind);
        mRegistry.units.try_emplace(c.code, c.code, std::move(c.name), std::move(c.info), c.deprecated, modelKind,
                                    t.scalar<double>(factor, 0.0));
    });
}

void FbLoader::loadAxes(const LegacyBufferTable &root)
{
    using namespace fb::Axis;
    forEachRecord(root, fb::Database::axes, [this](const LegacyBufferTable &t) {
        const uint8_t direction = t.scalar<uint8_t>(fb::Axis::direction, 0);
        if (direction < 1 || direction > 6)
            throw Exception(QStringLiteral("Invalid axis"));
        const crs::Unit &axisUnit = lookup(mRegistry.units, required(t, unit, "Invalid axis"));
        Common c = readCommon(t, name, info, deprecated);
        mRegistry.axes.try_emplace(c.code, c.code, std::move(c.name), std::move(c.info), c.deprecated, direction,
                                   t.string(abbreviation), &axisUnit);
    });
}

void FbLoader::loadEllipsoids(const LegacyBufferTable &root)
{
    using namespace fb::Ellipsoid;
    forEachRecord(root, fb::Database::ellipsoids, [this](const LegacyBufferTable &t) {
        const bool hasMajor = t.fieldPosition(semiMajorAxis) != 0;
        const bool hasInverse = t.fieldPosition(inverseFlattening) != 0;
        const bool hasMinor = t.fieldPosition(semiMinorAxis) != 0;
        const double a = t.scalar<double>(semiMajorAxis, 0.0);
        const double inverse = t.scalar<double>(inverseFlattening, 0.0);
        const double b = t.scalar<double>(semiMinorAxis, 0.0);
        if ((hasMajor && !isFinite(a)) || (hasInverse && !isFinite(inverse) && hasMinor && !isFinite(b)))
            throw Exception(QStringLiteral("Invalid ellipsoid"));
        const crs::Unit &axisUnit = lookup(mRegistry.units, required(t, unit, "Invalid ellipsoid"));
        // An inverse flattening of 0 (a sphere in the dataset) counts as not finite.
        const double flattening = hasInverse && isFinite(inverse) && inverse != 0.0 ? 1.0 / inverse : (a - b) / a;
        Common c = readCommon(t, name, info, deprecated);
        mRegistry.ellipsoids.try_emplace(c.code, c.code, std::move(c.name), std::move(c.info), c.deprecated,
                                         a * axisUnit.factor(), flattening);
    });
}

void FbLoader::loadPrimeMeridians(const LegacyBufferTable &root)
{
    using namespace fb::PrimeMeridian;
    forEachRecord(root, fb::Database::primeMeridians, [this](const LegacyBufferTable &t) {
        Common c = readCommon(t, name, info, deprecated);
        mRegistry.primeMeridians.try_emplace(c.code, c.code, std::move(c.name), std::move(c.info), c.deprecated,
                                             t.scalar<double>(longitude, 0.0));
    });
}

void FbLoader::loadAreas(const LegacyBufferTable &root)
{
    using namespace fb::Area;
    forEachRecord(root, fb::Database::areas, [this](const LegacyBufferTable &t) {
        Common c = readCommon(t, name, info, deprecated);
        mRegistry.areas.try_emplace(c.code, c.code, std::move(c.name), std::move(c.info), c.deprecated,
                                    t.scalar<double>(north, 0.0), t.scalar<double>(south, 0.0),
                                    t.scalar<double>(east, 0.0), t.scalar<double>(west, 0.0));
    });
}

void FbLoader::loadDatums(const LegacyBufferTable &root)
{
    using namespace fb::Datum;
    forEachRecord(root, fb::Database::datums, [this](const LegacyBufferTable &t) {
        const char *message = "Invalid datum";
        const crs::Area &datumArea = lookup(mRegistry.areas, required(t, area, message));
        const crs::PrimeMeridian &meridian = lookup(mRegistry.primeMeridians, required(t, primeMeridian, message));
        const crs::Ellipsoid &datumEllipsoid = lookup(mRegistry.ellipsoids, required(t, ellipsoid, message));
        Common c = readCommon(t, name, info, deprecated);
        mRegistry.datums.try_emplace(c.code, c.code, std::move(c.name), std::move(c.info), c.deprecated,
                                     &datumEllipsoid, &meridian, &datumArea);
    });
}

void FbLoader::loadCoordinateSystems(const LegacyBufferTable &root)
{
    using namespace fb::CoordinateSystem;
    forEachRecord(root, fb::Database::coordinateSystems, [this](const LegacyBufferTable &t) {
        if (t.fieldPosition(axis1) == 0 || t.fieldPosition(axis2) == 0)
            throw Exception(QStringLiteral("Invalid coordinate system"));
        const LegacyBufferTable third = t.table(axis3);
        const crs::Axis *a3 = third.isNull() ? &nullAxis : &lookup(mRegistry.axes, third);
        const crs::Axis *a2 = &lookup(mRegistry.axes, t.table(axis2));
        const crs::Axis *a1 = &lookup(mRegistry.axes, t.table(axis1));
        Common c = readCommon(t, name, info, deprecated);
        mRegistry.coordinateSystems.try_emplace(c.code, c.code, std::move(c.name), std::move(c.info), c.deprecated,
                                                std::array<const crs::Axis *, 3>{a1, a2, a3});
    });
}

void FbLoader::loadGeographicSystems(const LegacyBufferTable &root)
{
    using namespace fb::GeographicCrs;
    forEachRecord(root, fb::Database::geographicCrs, [this](const LegacyBufferTable &t) {
        const char *message = "Invalid geographic coordinate system";
        const crs::Datum &crsDatum = lookup(mRegistry.datums, required(t, datum, message));
        const crs::CoordinateSystem &cs =
            lookup(mRegistry.coordinateSystems, required(t, coordinateSystem, message));
        const crs::Area &crsArea = lookup(mRegistry.areas, required(t, area, message));
        Common c = readCommon(t, name, info, deprecated);
        mRegistry.geographicCoordinateSystems.try_emplace(c.code, c.code, std::move(c.name), std::move(c.info),
                                                          c.deprecated, &cs, &crsArea, &crsDatum);
    });
}

void FbLoader::loadTransformOperations(const LegacyBufferTable &root)
{
    using namespace fb::SingleTransform;
    forEachRecord(root, fb::Database::singleTransforms, [this](const LegacyBufferTable &t) {
        // Usable parameters from the first: present, with a unit, finite.
        ParameterList parameters;
        for (int i = 0; i < parameterCount; ++i) {
            const LegacyBufferTable parameter = t.table(static_cast<uint16_t>(firstParameter + 2 * i));
            if (parameter.isNull())
                break;
            const LegacyBufferTable unit = parameter.table(fb::Parameter::unit);
            const double value = parameter.scalar<double>(fb::Parameter::value, 0.0);
            if (unit.isNull() || !isFinite(value))
                break;
            parameters.emplace_back(value, lookup(mRegistry.units, unit));
        }
        const size_t count = parameters.size();
        if (count != 3 && count != 6 && count != 7)
            throw Exception(QStringLiteral("Invalid transformation operation parameters"));
        const char *message = "Invalid transformation operation";
        const crs::Area &operationArea = lookup(mRegistry.areas, required(t, area, message));
        const auto &targetSystem = lookup(mRegistry.geographicCoordinateSystems, required(t, target, message));
        const auto &sourceSystem = lookup(mRegistry.geographicCoordinateSystems, required(t, source, message));
        Common c = readCommon(t, name, info, deprecated);
        const auto inserted = mRegistry.singleTransformOperations.try_emplace(
            c.code, c.code, &sourceSystem, &targetSystem, &operationArea, parameters, std::move(c.name),
            std::move(c.info), c.deprecated);
        if (inserted.second)
            mTransformations[sourceSystem.code()].push_back(&inserted.first->second);
    });
}

void FbLoader::loadConcatOperations(const LegacyBufferTable &root)
{
    using namespace fb::ConcatTransform;
    forEachRecord(root, fb::Database::concatTransforms, [this](const LegacyBufferTable &t) {
        std::vector<const SingleTransformOperation *> stepList;
        const uint64_t count = t.vector(steps).size;
        for (uint64_t i = 0; i < count; ++i)
            stepList.push_back(&lookup(mRegistry.singleTransformOperations, t.tableAt(steps, i)));
        const char *message = "Invalid transformation operation";
        const crs::Area &operationArea = lookup(mRegistry.areas, required(t, area, message));
        const auto &targetSystem = lookup(mRegistry.geographicCoordinateSystems, required(t, target, message));
        const auto &sourceSystem = lookup(mRegistry.geographicCoordinateSystems, required(t, source, message));
        Common c = readCommon(t, name, info, deprecated);
        const TransformOperationBase *stored = nullptr;
        if (stepList.size() == 1) {
            const auto inserted = mRegistry.singleTransformOperations.try_emplace(
                c.code, c.code, &sourceSystem, &targetSystem, &operationArea, *stepList.front(), std::move(c.name),
                std::move(c.info), c.deprecated);
            if (inserted.second)
                stored = &inserted.first->second;
        } else {
            const auto inserted = mRegistry.concatTransformOperations.try_emplace(
                c.code, c.code, &sourceSystem, &targetSystem, &operationArea, std::move(stepList), std::move(c.name),
                std::move(c.info), c.deprecated);
            if (inserted.second)
                stored = &inserted.first->second;
        }
        if (stored)
            mTransformations[sourceSystem.code()].push_back(stored);
    });
}

namespace {

// (value, unit) of a usable parameter, else (NaN, the null unit).
ParameterList readProjectionParameters(const LegacyBufferTable &member, uint8_t type, const Registry &registry)
{
    ParameterList parameters;
    const int first = fb::projectionFirstParameterId(type);
    for (int id = first; id < first + fb::projectionParameterCount(type); ++id) {
        const LegacyBufferTable parameter = member.isNull() ? LegacyBufferTable() : member.table(fb::field(id));
        const LegacyBufferTable unit = parameter.isNull() ? LegacyBufferTable() : parameter.table(fb::Parameter::unit);
        const double value = parameter.isNull() ? 0.0 : parameter.scalar<double>(fb::Parameter::value, 0.0);
        if (!unit.isNull() && isFinite(value))
            parameters.emplace_back(value, lookup(registry.units, unit));
        else
            parameters.emplace_back(kNan, nullUnit);
    }
    return parameters;
}

std::shared_ptr<const ProjectionMethod> makeProjection(const LegacyBufferTable &holder, const Registry &registry,
                                                       const Ellipsoid &ellipsoid)
{
    const uint8_t type = holder.isNull() ? 0 : holder.scalar<uint8_t>(fb::Projection::type, 0);
    if (fb::projectionParameterCount(type) == 0)
        throw FbLoader::Exception(QStringLiteral("Invalid projection type: %1").arg(type));
    const LegacyBufferTable member = holder.table(fb::Projection::value);
    const ParameterList parameters = readProjectionParameters(member, type, registry);
    switch (type) {
    case fb::TransverseMercator:
        return std::make_shared<TransverseMercatorProjection>(parameters);
    case fb::LambertConicConformal1Sp:
        return std::make_shared<LambertConicConformal1SpProjection>(parameters);
    case fb::LambertConicConformal2Sp:
        return std::make_shared<LambertConicConformal2SpProjection>(parameters);
    case fb::CassiniSoldner:
        return std::make_shared<CassiniSoldnerProjection>(parameters);
    case fb::PseudoMercator:
        return std::make_shared<PseudoMercatorProjection>(parameters);
    case fb::HotineObliqueMercatorA:
        return std::make_shared<HotineObliqueMercatorAProjection>(parameters);
    case fb::HotineObliqueMercatorB:
        return std::make_shared<HotineObliqueMercatorBProjection>(parameters);
    case fb::ObliqueStereographic:
        return std::make_shared<ObliqueStereographicProjection>(parameters);
    case fb::Krovak:
        if (!member.isNull() && member.scalar<uint8_t>(fb::Projection::krovakNorthOriented, 0) != 0)
            return std::make_shared<KrovakNorthOrientedProjection>(parameters);
        return std::make_shared<KrovakProjection>(parameters);
    default:
        return std::make_shared<TransverseMercatorSouthOrientedProjection>(parameters, &ellipsoid);
    }
}

} // namespace

void FbLoader::loadProjectedSystems(const LegacyBufferTable &root)
{
    using namespace fb::ProjectedCrs;
    forEachRecord(root, fb::Database::projectedCrs, [this](const LegacyBufferTable &t) {
        const char *message = "Invalid projected coordinate system";
        const auto &cs = lookup(mRegistry.coordinateSystems, required(t, coordinateSystem, message));
        const auto &baseSystem = lookup(mRegistry.geographicCoordinateSystems, required(t, base, message));
        auto method = makeProjection(t.table(projection), mRegistry, baseSystem.datum().ellipsoid());
        Common c = readCommon(t, name, info, deprecated);
        mRegistry.projectedCoordinateSystems.append(std::make_shared<ProjectedCoordinateSystem>(
            c.code, std::move(c.name), std::move(c.info), c.deprecated, &cs, &baseSystem, std::move(method)));
    });
}

void FbLoader::assignTransformations()
{
    std::map<int32_t, double> sizes;
    for (const auto &entry : mRegistry.areas)
        sizes.emplace(entry.first, entry.second.size());
    const auto sizeOf = [&sizes](const TransformOperationBase *transformation) {
        const auto it = sizes.find(transformation->area().code());
        return it == sizes.end() ? 0.0 : it->second;
    };
    for (auto &entry : mRegistry.geographicCoordinateSystems) {
        std::vector<const TransformOperationBase *> list = mTransformations[entry.first];
        int32_t preferred = 0;
        for (size_t i = 1; i < list.size(); ++i) {
            if (sizeOf(list[i]) > sizeOf(list[static_cast<size_t>(preferred)]))
                preferred = static_cast<int32_t>(i);
        }
        entry.second.setTransformations(std::move(list), preferred);
    }
    mTransformations.clear();
}

} // namespace crs
