#pragma once

#include "model/HolmvarenDOF.h"

struct OrthophotoWorldInfo;

namespace HolmvarenAvro {

class CachingDecoder;
class CachingEncoder;

// Record OrthophotoWorldInfo: "position", "scale" and "skew", each a Vector2d;
// the image plane is not stored, and decoding leaves it as it was.
void encodeOrthophotoWorldInfo(CachingEncoder &encoder, const OrthophotoWorldInfo &info);
void decodeOrthophotoWorldInfo(CachingDecoder &decoder, OrthophotoWorldInfo &info);
// Record OrthophotoSubimage: the tile's image (compressed for the record when
// its container is of another kind), its offset and the "data" union.
// Calculation data cannot be stored yet: a tile with data throws
// std::logic_error, and a record with data fails to decode with avro::Exception.
void encodeOrthophotoSubimage(CachingEncoder &encoder, const HolmvarenDOF::Subimage &tile);
// Fills a default-constructed tile.
void decodeOrthophotoSubimage(CachingDecoder &decoder, HolmvarenDOF::Subimage &tile);
// Record Orthophoto: name, rendered flag, world info and the tiles in list order.
void encodeOrthophoto(CachingEncoder &encoder, const HolmvarenDOF &dof);
// Reads into a default-constructed orthophoto and hands the tiles to
// setSubimages, which normalises their offsets and emits dofModelChanged.
void decodeOrthophoto(CachingDecoder &decoder, HolmvarenDOF &dof);

} // namespace HolmvarenAvro
