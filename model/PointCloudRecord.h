#pragma once

class HolmvarenPointCloud;

namespace HolmvarenAvro {

class CachingDecoder;
class CachingEncoder;

// Writes one PointCloud record: every stored point, live or removed, with
// the attribute vectors as they stand, the edit history and the class map.
void encodePointCloud(CachingEncoder &encoder, const HolmvarenPointCloud &cloud);
// Reads one PointCloud record into cloud, replacing its points, attributes,
// history and classes; the points are filled in place. Throws
// "data_decoding_failed" when normals, confidences or scales are neither
// empty nor one per point, or when the history does not fit the points.
void decodePointCloud(CachingDecoder &decoder, HolmvarenPointCloud &cloud);

} // namespace HolmvarenAvro
