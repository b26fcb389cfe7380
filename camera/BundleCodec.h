#pragma once

class Bundle;
class HolmvarenRenderedObject;

namespace avro {
class Decoder;
class Encoder;
} // namespace avro

namespace HolmvarenAvro {
class CachingDecoder;
class CachingEncoder;
} // namespace HolmvarenAvro

// The record Bundle of the project schema: nine fields (views, intrinsics,
// intrinsics_prior, poses, poses_prior, ground_control_points,
// ground_control_points_prior, landmarks, local), maps as arrays of
// key/value items in ascending key. Neither function emits a bundle signal.
void encodeBundle(HolmvarenAvro::CachingEncoder &encoder, const Bundle &bundle);
// Replaces every member of bundle by the record's; decoder errors propagate
// and leave the bundle partly filled.
void decodeBundle(HolmvarenAvro::CachingDecoder &decoder, Bundle &bundle);

// The leading "name" and "rendered" fields of a drawn data object's record;
// decoding sets both without notification.
void encodeRenderedObject(avro::Encoder &encoder, const HolmvarenRenderedObject &object);
void decodeRenderedObject(avro::Decoder &decoder, HolmvarenRenderedObject &object);
