#pragma once

#include "model/HolmvarenContourLines.h"

#include <cstdint>

class LegacyBufferBuilder;
class LegacyBufferTable;
class LegacyBufferVerifier;

// The legacy FbContourLines table with its levels (FbContourLevel),
// polylines (FbContourPolyline) and points (FbMatrixXf of 3 x 1).

// Builds the tables children first; returns the FbContourLines reference.
uint64_t writeLegacyContourLines(LegacyBufferBuilder &builder, const HolmvarenContourLines &lines);
// A new object from a verified table; an absent name reads as a null name.
HolmvarenContourLines::Ptr readLegacyContourLines(const LegacyBufferTable &table);
// The tables, with items, origin, lines, points and at least three values per point present.
bool verifyContourLinesTable(LegacyBufferVerifier &verifier, uint64_t table);
