#pragma once

#include <memory>

class HolmvarenImageSet;
class ImageMetadata;
struct BundleMetadataTags;

namespace HolmvarenAvro {

class CachingDecoder;
class CachingEncoder;

// Record ImageSet: "directory" (the folder path as held, relative once a
// save has rebased it), "bundle", "bundle_backup" (null without a backup)
// and "metadata", the records in ascending view id.
void encodeImageSet(CachingEncoder &encoder, const HolmvarenImageSet &set);
// Reads into set: the folder path unchanged, the bundle in place, the backup
// when stored (made when the set has none; kept as it was for null), then
// replaces every record and calls syncMetadata. Emits no signal. A failure
// leaves the set partly filled.
void decodeImageSet(CachingDecoder &decoder, HolmvarenImageSet &set);

// Record BundleMetadata: the enabled flag and the optional tags.
void encodeImageMetadata(CachingEncoder &encoder, const std::shared_ptr<ImageMetadata> &record);
// Puts a new record (view id 0, no parent) into slot, replacing its previous one.
void decodeImageMetadata(CachingDecoder &decoder, std::shared_ptr<ImageMetadata> &slot);

// Record BundleMetadataTags, its seventeen fields in schema order.
void encodeMetadataTags(CachingEncoder &encoder, const BundleMetadataTags &tags);
// Reads into tags, which should be fresh: optional values of null branches stay as they were.
void decodeMetadataTags(CachingDecoder &decoder, BundleMetadataTags &tags);

} // namespace HolmvarenAvro
