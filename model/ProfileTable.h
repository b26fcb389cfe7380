#pragma once

#include "model/HolmvarenProfile.h"

#include <cstdint>
#include <vector>

class LegacyBufferBuilder;
class LegacyBufferTable;
class LegacyBufferVerifier;

// The legacy FbProfile table (cloud, lines, names, ids, origin, distances,
// annotations), its FbProfileAnnotation and FbMatrixXd tables. Plan and
// profile coordinates are narrowed to single precision; origin and line3d
// stay doubles.

// Builds the tables children first; returns the FbProfile reference. A
// profile without a cloud is written with an empty one.
uint64_t writeProfileFlatBuffers(const HolmvarenProfile &profile, LegacyBufferBuilder &builder);
// Builds the annotation tables and returns the reference of their vector (also when empty).
uint64_t writeProfileAnnotationsFlatBuffers(const std::vector<HolmvarenProfile::Annotation> &annotations,
                                            LegacyBufferBuilder &builder);
// Returns a new profile (a HolmvarenTransverseProfile when the table says
// so) from a table that verifyProfileTable passed.
HolmvarenProfile::Ptr readProfileFlatBuffers(const LegacyBufferTable &table);
// The table and what readProfileFlatBuffers relies on: the cloud, the three
// point lines, the 3-D line with at least three values per matrix, the
// origin and, per annotation, both positions.
bool verifyProfileTable(LegacyBufferVerifier &verifier, uint64_t table);
