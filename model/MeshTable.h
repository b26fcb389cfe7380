#pragma once

#include "model/HolmvarenMesh.h"

#include <cstdint>

class LegacyBufferBuilder;
class LegacyBufferTable;
class LegacyBufferVerifier;

// The legacy MeshTable (CloudTable, triangles, texture-coordinate triples,
// texture coordinates, TextureTables), the reduced table of volume meshes
// (CloudTable and triangles) and the TextureTable with its ImageTables.

// Builds the mesh table; cloudTable, when given, receives the reference of its CloudTable.
uint64_t writeMeshFlatBuffers(LegacyBufferBuilder &builder, const HolmvarenMesh &mesh,
                              uint64_t *cloudTable = nullptr);
// Fills mesh from a table that verifyMeshTable passed; replaces every list.
void readMeshFlatBuffers(const LegacyBufferTable &table, HolmvarenMesh &mesh);
// The reduced table: CloudTable and triangles only.
uint64_t writeVolumeMeshFlatBuffers(LegacyBufferBuilder &builder, const HolmvarenMesh &mesh);
// Reads a reduced or a full mesh table (its texture fields are ignored).
void readVolumeMeshFlatBuffers(const LegacyBufferTable &table, HolmvarenMesh &mesh);
// Builds the image tables and the texture table of one atlas; triangle indices are narrowed to 32 bits.
uint64_t writeTextureFlatBuffers(LegacyBufferBuilder &builder, const HolmvarenMesh::Texture &texture);
// Gives texture a new compressed image from the image tables and replaces its
// triangle list. An image part whose bytes cannot be read stays empty.
void readTextureFlatBuffers(const LegacyBufferTable &table, HolmvarenMesh::Texture &texture);

// The mesh table, its CloudTable (required) and every index it holds:
// triangles inside the points, triples empty or one per triangle and inside
// the texture coordinates, texture triangles inside the triangles.
bool verifyMeshTable(LegacyBufferVerifier &verifier, uint64_t table);
// A reduced or a full mesh table.
bool verifyVolumeMeshTable(LegacyBufferVerifier &verifier, uint64_t table);
