#pragma once

#include <cstdint>

class HolmvarenCloud;
class LegacyBufferBuilder;
class LegacyBufferTable;
class LegacyBufferVerifier;

// The legacy CloudTable shared by point clouds, meshes and DSM meshes:
// origin, every stored point, name, id, rendered flag, history and, with the
// normals flag, normals, confidences and scales.

// Builds the table from cloud (unchanged); returns its reference.
uint64_t writeCloudTable(LegacyBufferBuilder &builder, const HolmvarenCloud &cloud);
// Fills cloud from a table that verifyCloudTable passed. Leaves the id alone.
void readCloudTable(const LegacyBufferTable &table, HolmvarenCloud &cloud);
// The table's fields, plus what readCloudTable relies on: origin, points and
// history present, the history fitting the points, and normals, confidences
// and scales empty or one per point.
bool verifyCloudTable(LegacyBufferVerifier &verifier, uint64_t table);
// The number of points of a verified table.
uint64_t cloudTablePointCount(const LegacyBufferVerifier &verifier, uint64_t table);
