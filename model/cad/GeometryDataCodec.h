#pragma once

#include "model/cad/HolmvarenGeometryData.h"

#include <QRgb>

#include <optional>

namespace HolmvarenAvro {

class CachingEncoder;
class CachingDecoder;

// The record GeometryData of the project file: layers, lines, circles,
// points, measurements and arcs. Texts, uids, uid counters and the next
// point name are not stored. Decoding fills the given drawing in place,
// emits nothing, and hands out uids from the drawing's counters; malformed
// data throws avro::Exception (the drawing is then partly filled).
void encodeGeometryData(CachingEncoder &encoder, const HolmvarenGeometryData &data);
void decodeGeometryData(CachingDecoder &decoder, HolmvarenGeometryData &data);

void encodeGeometryDataLayer(CachingEncoder &encoder, const HolmvarenGeometryData::Layer &layer);
void decodeGeometryDataLayer(CachingDecoder &decoder, HolmvarenGeometryData::Layer &layer);
// Lines and measurements; a Measurement also gets its font size after the line weight.
void encodeGeometryDataPolyline(CachingEncoder &encoder, const HolmvarenGeometryData::AbstractPolyline &polyline);
void decodeGeometryDataPolyline(CachingDecoder &decoder, HolmvarenGeometryData::AbstractPolyline &polyline);
void encodeGeometryDataMeasurement(CachingEncoder &encoder, const HolmvarenGeometryData::Measurement &measurement);
void decodeGeometryDataMeasurement(CachingDecoder &decoder, HolmvarenGeometryData::Measurement &measurement);
void encodeGeometryDataCircle(CachingEncoder &encoder, const HolmvarenGeometryData::Circle &circle);
void decodeGeometryDataCircle(CachingDecoder &decoder, HolmvarenGeometryData::Circle &circle);
void encodeGeometryDataArc(CachingEncoder &encoder, const HolmvarenGeometryData::Arc &arc);
void decodeGeometryDataArc(CachingDecoder &decoder, HolmvarenGeometryData::Arc &arc);
void encodeGeometryDataPoint(CachingEncoder &encoder, const HolmvarenGeometryData::Point &point);
void decodeGeometryDataPoint(CachingDecoder &decoder, HolmvarenGeometryData::Point &point);

// Unions [null, value]: branch 0 with null when unset, else branch 1 and the value.
// A colour is stored as three bytes red, green, blue and reads back opaque.
void encodeOptionalColor(CachingEncoder &encoder, const std::optional<QRgb> &color);
void encodeOptionalFloat(CachingEncoder &encoder, const std::optional<float> &value);
void encodeOptionalInt(CachingEncoder &encoder, const std::optional<qint32> &value);
// Throw avro::Exception "Union index too big" for a branch above 1.
void decodeOptionalColor(CachingDecoder &decoder, std::optional<QRgb> &color);
void decodeOptionalFloat(CachingDecoder &decoder, std::optional<float> &value);
void decodeOptionalInt(CachingDecoder &decoder, std::optional<qint32> &value);

} // namespace HolmvarenAvro
