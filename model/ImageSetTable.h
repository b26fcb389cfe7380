#pragma once

#include "io/base/LegacyBufferTable.h"

#include <cstdint>
#include <memory>

class HolmvarenImageSet;
class ImageMetadata;
class LegacyBufferBuilder;
class LegacyBufferVerifier;

// The image-set tables of the legacy project layout: the current form
// (folder, bundle, backup bundle, per-image flags), the older form (folder,
// image paths by view id, flags; bundle tables of the oldest layout only
// when read) and the per-image item (view id, enabled flag).

// The current form; 0 for an empty handle. Views without a record throw
// std::out_of_range.
uint64_t writeImageSetFlatBuffers(LegacyBufferBuilder &builder, const std::shared_ptr<HolmvarenImageSet> &set);
// The older form: folder, image paths and flags only; 0 for an empty handle.
uint64_t writeLegacyImageSetFlatBuffers(LegacyBufferBuilder &builder, const std::shared_ptr<HolmvarenImageSet> &set);
uint64_t writeImageMetadataFlatBuffers(const ImageMetadata &metadata, LegacyBufferBuilder &builder);

// Fill the set in slot (made first when empty) from a verified table; a null
// table changes nothing. The current form throws std::out_of_range for an
// item whose view the bundle lacks; the older form skips such items.
void readImageSetFlatBuffers(std::shared_ptr<HolmvarenImageSet> &slot, const LegacyBufferTable &table);
void readLegacyImageSetFlatBuffers(std::shared_ptr<HolmvarenImageSet> &slot, const LegacyBufferTable &table);

bool verifyImageSetTable(LegacyBufferVerifier &verifier, uint64_t table);
// Also checks the oldest bundle tables and their coordinate-system tables.
bool verifyLegacyImageSetTable(LegacyBufferVerifier &verifier, uint64_t table);
