#pragma once

#include <cstdint>

class HolmvarenVolume;
class LegacyBufferBuilder;
class LegacyBufferTable;
class LegacyBufferVerifier;

// The legacy FbVolume table with its FbVolumePolygon; the meshes are reduced
// mesh tables (the reader also takes full ones).

// Builds the tables children first; returns the FbVolume reference.
uint64_t writeVolumeFlatBuffers(LegacyBufferBuilder &builder, const HolmvarenVolume &volume);
// Fills a newly made volume from a table that verifyVolumeTable passed, then
// recomputes its border pairs. A missing polygon or mesh reads as empty.
void readVolumeFlatBuffers(const LegacyBufferTable &table, HolmvarenVolume &volume);
// The table, its polygon and its meshes with every triangle index inside the points.
bool verifyVolumeTable(LegacyBufferVerifier &verifier, uint64_t table);
