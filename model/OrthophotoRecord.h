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
// Record OrthophotoData: the image set (an empty one when the data has
// none), origin, surface grid (row by row), cell size and resolution, corners
// and the gains in ascending key order.
void encodeOrthophotoData(CachingEncoder &encoder, const HolmvarenDOF::Data &data);
// Gives data a new image set and replaces every member. A grid whose size is
// negative fails with "data_decoding_failed", one with too many or too few
// values with avro::Exception; a corrupt size claims no storage by itself.
void decodeOrthophotoData(CachingDecoder &decoder, HolmvarenDOF::Data &data);
// Record OrthophotoSubimage: the tile's image (compressed for the record when
// its container is of another kind), its offset and the "data" union. Tiles
// sharing one data object each write it in full.
void encodeOrthophotoSubimage(CachingEncoder &encoder, const HolmvarenDOF::Subimage &tile);
// Fills a default-constructed tile; stored data becomes a data object of the
// tile's own.
void decodeOrthophotoSubimage(CachingDecoder &decoder, HolmvarenDOF::Subimage &tile);
// Record Orthophoto: name, rendered flag, world info and the tiles in list order.
void encodeOrthophoto(CachingEncoder &encoder, const HolmvarenDOF &dof);
// Reads into a default-constructed orthophoto and hands the tiles to
// setSubimages, which normalises their offsets and emits dofModelChanged.
void decodeOrthophoto(CachingDecoder &decoder, HolmvarenDOF &dof);

} // namespace HolmvarenAvro
