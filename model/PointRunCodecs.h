#pragma once

#include "model/PointXYZRGBL.h"

#include <cstddef>
#include <vector>

namespace avro {
class Decoder;
class Encoder;
} // namespace avro

// Per-point arrays that clouds and meshes write alike, coded in bulk runs.
namespace HolmvarenAvro {

// Writes x, y, z of every point as one array of three floats per point.
void encodePositions(avro::Encoder &e, const std::vector<PointXYZRGBL> &points);
// Writes the colour of every point as one array of four-byte fixeds (RGBA).
void encodeColours(avro::Encoder &e, const std::vector<PointXYZRGBL> &points);
// Writes the selection flag of every point as one array of booleans.
void encodeSelection(avro::Encoder &e, const std::vector<PointXYZRGBL> &points);

// The readers fill point i from item i, appending default points as needed,
// and return the item count.
std::size_t decodePositions(avro::Decoder &d, std::vector<PointXYZRGBL> &points);
std::size_t decodeColours(avro::Decoder &d, std::vector<PointXYZRGBL> &points);
std::size_t decodeSelection(avro::Decoder &d, std::vector<PointXYZRGBL> &points);

} // namespace HolmvarenAvro
