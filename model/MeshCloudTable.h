#pragma once

#include <cstdint>

class HolmvarenMeshCloud;
class LegacyBufferBuilder;
class LegacyBufferTable;
class LegacyBufferVerifier;

// The legacy MeshCloudTable of a DSM: field 0 the CloudTable of the
// vertices, field 1 the cell size (float64), field 2 the MeshTable, whose
// cloud field refers to the same CloudTable.

// Builds the mesh table and the DSM table; returns the DSM table's reference.
uint64_t writeMeshCloudTable(LegacyBufferBuilder &builder, const HolmvarenMeshCloud &dsm);
// Fills a default-constructed DSM from a verified table: the mesh table when
// present, else the vertices alone; then rebuilds the height grid.
void readMeshCloudTable(const LegacyBufferTable &table, HolmvarenMeshCloud &dsm);
// The fields, plus a cell size that is finite and above 0 and at least one
// of the mesh table and the CloudTable.
bool verifyMeshCloudTable(LegacyBufferVerifier &verifier, uint64_t table);
