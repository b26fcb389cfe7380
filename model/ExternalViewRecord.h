#pragma once

#include "io/avro/Decoder.h"
#include "io/avro/Encoder.h"
#include "model/HolmvarenExternalView.h"

class HolmvarenExternalViewGroup;

// Records of external views in the project schema. Each writes or reads
// exactly the fields of its record, in schema order.
namespace HolmvarenAvro {

// "ExternalViewGroup": name, external_views. An empty list entry throws
// avro::Exception "Shared pointer within vector cannot be uninitialized".
void encodeExternalViewGroup(avro::Encoder &e, const HolmvarenExternalViewGroup &group);
// Reads the name and appends the views that carry an image, without signals.
// A failed view drops every view read so far.
void decodeExternalViewGroup(avro::Decoder &d, HolmvarenExternalViewGroup &group);

// "ExternalView": name, rendered, center, rotation (row by row), then the
// optional spherical and pinhole images.
void encodeExternalView(avro::Encoder &e, const HolmvarenExternalView &view);
// A spherical image read wins over a pinhole one; without either the view's
// image is left as it was.
void decodeExternalView(avro::Decoder &d, HolmvarenExternalView &view);

void encodeEmbeddedSphericalImage(avro::Encoder &e, const HolmvarenExternalView::EmbeddedSphericalImage &image);
void decodeEmbeddedSphericalImage(avro::Decoder &d, HolmvarenExternalView::EmbeddedSphericalImage &image);
void encodeEmbeddedPinholeImage(avro::Encoder &e, const HolmvarenExternalView::EmbeddedPinholeImage &image);
void decodeEmbeddedPinholeImage(avro::Decoder &d, HolmvarenExternalView::EmbeddedPinholeImage &image);
// The shared leading fields: format (string), data (bytes).
void encodeEmbeddedImage(avro::Encoder &e, const HolmvarenExternalView::EmbeddedImage &image);
void decodeEmbeddedImage(avro::Decoder &d, HolmvarenExternalView::EmbeddedImage &image);
void encodeSphericalImageFov(avro::Encoder &e, const HolmvarenExternalView::EmbeddedSphericalImage::Fov &fov);
void decodeSphericalImageFov(avro::Decoder &d, HolmvarenExternalView::EmbeddedSphericalImage::Fov &fov);
void encodePinholeImageParameters(avro::Encoder &e,
                                  const HolmvarenExternalView::EmbeddedPinholeImage::Parameters &parameters);
void decodePinholeImageParameters(avro::Decoder &d, HolmvarenExternalView::EmbeddedPinholeImage::Parameters &parameters);

} // namespace HolmvarenAvro
