#pragma once

#include "io/avro/Decoder.h"
#include "io/avro/Encoder.h"
#include "model/XrayCalculationParameters.h"

class HolmvarenXray;
class HolmvarenXrayView;

// The project records Xray, XrayView and XrayCalculationParameters. A
// section refers to its point cloud by the cloud's position in the
// project's "point_clouds", through the registry of the caching coders.
namespace HolmvarenAvro {

// Requires a CachingEncoder ("Encoder is not a CachingEncoder" otherwise).
// A missing standard view or image is written as a default one.
void encodeXray(avro::Encoder &encoder, const HolmvarenXray &xray);
// Requires a CachingDecoder ("Decoder is not a CachingDecoder" otherwise).
// Fills a newly made section: new standard views typed by slot, new other
// views; emits only through setPointCloud and setViewType.
void decodeXray(avro::Decoder &decoder, HolmvarenXray &xray);

// The image needs the caching coders too; a view without one gets an empty image.
void encodeXrayView(avro::Encoder &encoder, const HolmvarenXrayView &view);
// Sets the members directly (no signals); the image is a new orthophoto.
void decodeXrayView(avro::Decoder &decoder, HolmvarenXrayView &view);

void encodeXrayCalculationParameters(avro::Encoder &encoder, const XrayCalculationParameters &parameters);
void decodeXrayCalculationParameters(avro::Decoder &decoder, XrayCalculationParameters &parameters);

} // namespace HolmvarenAvro
