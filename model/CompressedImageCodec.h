#pragma once

#include "io/avro/Decoder.h"
#include "io/avro/Encoder.h"

class CompressedRgbaImageContainer;

namespace HolmvarenAvro {

// Record ImageTwoComponent: "rgb" and "alpha", each a format name and bytes.
// The alpha part is an empty name and no bytes when the alpha component is not valid.
void encodeCompressedImage(avro::Encoder &encoder, const CompressedRgbaImageContainer &container);
// A part with an empty name or no bytes stays empty. A name other than the
// part's own (case-insensitive) throws "data_incompatible_image_formats";
// bytes that are not a readable image throw "data_decoding_failed".
void decodeCompressedImage(avro::Decoder &decoder, CompressedRgbaImageContainer &container);

} // namespace HolmvarenAvro
