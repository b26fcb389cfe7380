#pragma once

#include "io/base/CachingDecoder.h"
#include "io/base/CachingEncoder.h"

class HolmvarenVolume;

namespace HolmvarenAvro {

// The record Volume (without `_types`): name, rendered, fill, cut, areas,
// selection polygon and its flag, then the three meshes as Full3dMesh.
void encodeVolume(CachingEncoder &encoder, const HolmvarenVolume &volume);
// Fills volume's members and its existing meshes, then recomputes the
// border pairs. A mesh with an index past its points, texture coordinates
// or triangles throws "data_decoding_failed"; the volume is then partly filled.
void decodeVolume(CachingDecoder &decoder, HolmvarenVolume &volume);

} // namespace HolmvarenAvro
