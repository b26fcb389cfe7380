#pragma once

#include <cstdint>

class HolmvarenGeometryData;
class LegacyBufferBuilder;
class LegacyBufferTable;
class LegacyBufferVerifier;

// The CAD drawing in the legacy project layout: layers (identified by their
// table; elements refer to their layer's table), texts, lines, circles,
// points and measurements. No arcs, no drawing name, no layer ids, no
// element uids and five measurement flags fewer than the current record.

// Builds every table of the drawing; returns the drawing table's reference.
uint64_t writeGeometryDataFlatBuffers(const HolmvarenGeometryData &data, LegacyBufferBuilder &builder);
// Appends a verified drawing table to data: layers merged by name and
// style, positions shifted into data's frame (whose origin is adopted while
// it is zero). Emits nothing.
void readGeometryDataFlatBuffers(const LegacyBufferTable &table, HolmvarenGeometryData &data);
// Adds the points of an old user-cloud table as named survey points on a
// new layer "User cloud", their codes named by the table's class names.
void readUserCloudFlatBuffers(const LegacyBufferTable &table, HolmvarenGeometryData &data);

// The tables and every position and origin the readers need.
bool verifyGeometryDataTable(LegacyBufferVerifier &verifier, uint64_t table);
bool verifyUserCloudTable(LegacyBufferVerifier &verifier, uint64_t table);
