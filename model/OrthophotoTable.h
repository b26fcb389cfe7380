#pragma once

#include "model/HolmvarenDOF.h"

#include <cstdint>
#include <memory>

class LegacyBufferBuilder;
class LegacyBufferTable;
class LegacyBufferVerifier;

// The orthophoto tables of the legacy project layout: OrthophotoTable (world
// info, tiles, and the single-image form repeating the first tile),
// SubimageTable, OrthophotoDataTable with its MatrixXdTable (column-major).

uint64_t buildOrthophotoTable(const HolmvarenDOF &orthophoto, LegacyBufferBuilder &builder);
uint64_t buildOrthophotoDataTable(const HolmvarenDOF::Data &data, LegacyBufferBuilder &builder);
// A new orthophoto from a table that verifyOrthophotoTable passed. The stored
// world info is set before the tiles, so normalising tile offsets that do not
// start at (0, 0) shifts it with them and no pixel moves.
HolmvarenDOF::Ptr readOrthophotoTable(const LegacyBufferTable &table);
// A new data object; its image set only when the table holds one.
std::shared_ptr<HolmvarenDOF::Data> readOrthophotoDataTable(const LegacyBufferTable &table);

// The tables and what the readers rely on: world info, each tile's colour
// image with its bytes and its offset, the data's corners, grid and origin,
// a grid whose values match its rows and columns.
bool verifyOrthophotoTable(LegacyBufferVerifier &verifier, uint64_t table);
bool verifyOrthophotoDataTable(LegacyBufferVerifier &verifier, uint64_t table);
