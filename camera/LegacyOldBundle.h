#pragma once

#include "io/base/LegacyBufferTable.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class Bundle;
class LegacyBufferVerifier;

// The bundle tables of the oldest legacy projects: one table per image with
// its calibration and exterior orientation as matrices, a landmark table, the
// image set's telemetry array and its ground-control table. Only read.

// Answers whether the ground-control table's coordinate system (its table, or
// else its text) yields a coordinate system.
using LegacyCoordinateSystemTest = std::function<bool(const LegacyBufferTable &table, const QString &text)>;

// Fills bundle from a verified table (an existing bundle is cleared first, a
// null target gets a new bundle; a null table stops after the clear). The
// telemetry array (88-byte records) and the ground-control table may be
// absent. Observations and corrections of point names no point carries are
// skipped. Without a coordinate-system test the legacy coordinate-system
// reader decides (the stored table, else an "EPSG:code" or "SR-ORG:code"
// text, looked up in the crs registry); the local flag is set when it yields one.
void readOldBundleFlatBuffers(std::shared_ptr<Bundle> &bundle, const LegacyBufferTable &oldBundle,
                              const LegacyBufferTable::Vector &telemetry, const LegacyBufferTable &groundControl,
                              const LegacyCoordinateSystemTest &coordinateSystem = {});
// Reads a matrix table of one column into values (count values); with several
// columns the last one remains. False, leaving values unchanged, when the
// table is null, has more than count rows or fewer elements than its shape.
bool readLegacyMatrix(const LegacyBufferTable &table, double *values, int count);

bool verifyLegacyOldBundle(LegacyBufferVerifier &verifier, uint64_t table);
// The coordinate-system table (field 13) is checked only for a valid start;
// its contents belong to the legacy coordinate-system reader.
bool verifyLegacyOldGroundControl(LegacyBufferVerifier &verifier, uint64_t table);
// Size of one telemetry record of the oldest image-set table.
constexpr uint64_t kLegacyOldPosePriorSize = 88;
