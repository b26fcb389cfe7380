#pragma once

#include "io/avro/Decoder.h"
#include "io/avro/Encoder.h"
#include "model/HolmvarenMesh.h"

#include <array>
#include <cstdint>

namespace HolmvarenAvro {

class CachingDecoder;
class CachingEncoder;

// Record Tuple3i: three ints, each index written as the int of the same bits.
void encodeTuple3i(avro::Encoder &encoder, const std::array<std::uint32_t, 3> &value);
void decodeTuple3i(avro::Decoder &decoder, std::array<std::uint32_t, 3> &value);
// Record MeshTextureUV: u, v.
void encodeMeshTextureUV(avro::Encoder &encoder, const HolmvarenMesh::UvPosition &value);
void decodeMeshTextureUV(avro::Decoder &decoder, HolmvarenMesh::UvPosition &value);
// Record MeshTexture: the atlas image (a compressed container), then its triangle list.
void encodeMeshTexture(CachingEncoder &encoder, const HolmvarenMesh::Texture &texture);
// Gives texture a new compressed container filled from the record and replaces its triangle list.
void decodeMeshTexture(CachingDecoder &decoder, HolmvarenMesh::Texture &texture);

// The fields name, rendered, origin, id and vertex_records of a Full3dMesh
// (or the first five of a Regular2dMesh), over every stored point.
void encodeMesh(CachingEncoder &encoder, const HolmvarenMesh &mesh);
// Reads those fields into a freshly made mesh, replacing its points,
// triangles and textures, and resets its history. Throws
// "data_decoding_failed" when a triangle, texture-coordinate or texture
// index lies outside what it refers to.
void decodeMesh(CachingDecoder &decoder, HolmvarenMesh &mesh);

} // namespace HolmvarenAvro
