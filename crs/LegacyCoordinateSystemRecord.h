#pragma once

#include "crs/CrsEntities.h"

#include <cstdint>
#include <memory>

class LegacyBufferBuilder;
class LegacyBufferTable;

// The coordinate-system records of legacy projects and camera buffers: the
// current record (the entity graph of one system and its transformation)
// and the older self-contained transverse-Mercator record. Reading looks
// the stored codes up in the program's registry (crs/CrsRegistry.h).
namespace crs {

// Writes the current record; 0 for an empty or unknown kind of system.
uint64_t writeUserCoordinateSystem(LegacyBufferBuilder &builder, const UserCoordinateSystem &userCoordinateSystem);
// Writes the older record of a transverse-Mercator system on a flattened
// ellipsoid, else 0. Throws std::runtime_error "Unit mismatch" when the first
// two axes have different units.
uint64_t writeLegacyCrs(LegacyBufferBuilder &builder, const UserCoordinateSystem &userCoordinateSystem);

// Reads the current record when present, else the older one; null when both
// are null tables. Both must lie in a verified buffer.
std::shared_ptr<UserCoordinateSystem> readCoordinateSystemRecord(const LegacyBufferTable &record,
                                                                 const LegacyBufferTable &legacyRecord);
// One record each; null for a null table.
std::shared_ptr<UserCoordinateSystem> readUserCoordinateSystem(const LegacyBufferTable &record);
std::shared_ptr<UserCoordinateSystem> readLegacyCrs(const LegacyBufferTable &legacyRecord);

// The choice of an older project: read from the current record when one is
// given, otherwise from an identifier text ("EPSG:<code>", or "SR-ORG:7096"
// for EPSG 3787) with no transformation; null when neither names a system.
std::shared_ptr<UserCoordinateSystem> readLegacyCoordinateSystem(const LegacyBufferTable &record,
                                                                 const QString &identifier);

// The stored codes of the current record's system and transformation (0 when
// absent), whether or not the registry knows them.
struct StoredCodes
{
    int32_t system = 0;
    int32_t transformation = 0;
};
StoredCodes readStoredCodes(const LegacyBufferTable &record);

// The registry entry (shared) or null.
std::shared_ptr<const ProjectedCoordinateSystem> findProjectedCoordinateSystem(int32_t code);
// A new copy of the registry entry, or null.
std::shared_ptr<GeographicCoordinateSystem> copyGeographicCoordinateSystem(int32_t code);
// A new copy of the system's transformation with the code, else of its default one.
std::shared_ptr<const TransformOperationBase> findTransformation(const GeographicCoordinateSystem &geographicSystem,
                                                                 int32_t code);

namespace fb {
// A parameter table: value (left out when 0) and unit (left out when 0).
uint64_t CreateParameter(LegacyBufferBuilder &builder, uint64_t unit, double value);
// A projection holder: member (left out when 0) and type (left out when 0).
uint64_t CreateProjection(LegacyBufferBuilder &builder, uint8_t type, uint64_t member);
} // namespace fb

} // namespace crs
