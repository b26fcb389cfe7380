#pragma once

#include <cstdint>

class LegacyBufferVerifier;

// Checks of the legacy coordinate-system tables for LegacyBufferVerifier:
// each verifies the fields of one table at a position, nested tables
// included. They require no field; the readers enforce what a record needs.
namespace crs::fb {

bool verifyEntityInfo(LegacyBufferVerifier &verifier, uint64_t table);
bool verifyUnit(LegacyBufferVerifier &verifier, uint64_t table);
bool verifyAxis(LegacyBufferVerifier &verifier, uint64_t table);
bool verifyEllipsoid(LegacyBufferVerifier &verifier, uint64_t table);
bool verifyPrimeMeridian(LegacyBufferVerifier &verifier, uint64_t table);
bool verifyArea(LegacyBufferVerifier &verifier, uint64_t table);
bool verifyDatum(LegacyBufferVerifier &verifier, uint64_t table);
bool verifyCoordinateSystem(LegacyBufferVerifier &verifier, uint64_t table);
bool verifyGeographicCrs(LegacyBufferVerifier &verifier, uint64_t table);
bool verifyParameter(LegacyBufferVerifier &verifier, uint64_t table);
// The projection holder: types 0 to 10.
bool verifyProjection(LegacyBufferVerifier &verifier, uint64_t table);
bool verifyProjectedCrs(LegacyBufferVerifier &verifier, uint64_t table);
bool verifySingleTransform(LegacyBufferVerifier &verifier, uint64_t table);
bool verifyConcatTransform(LegacyBufferVerifier &verifier, uint64_t table);
// Root table of the EPSG database resource.
bool verifyDatabase(LegacyBufferVerifier &verifier, uint64_t table);
// The current project record and its holders (types 0 to 2).
bool verifyUserCoordinateSystem(LegacyBufferVerifier &verifier, uint64_t table);
// The older project record (types 0 to 2).
bool verifyLegacyCrs(LegacyBufferVerifier &verifier, uint64_t table);

} // namespace crs::fb
