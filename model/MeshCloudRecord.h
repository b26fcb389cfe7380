#pragma once

class HolmvarenMeshCloud;

namespace HolmvarenAvro {

class CachingDecoder;
class CachingEncoder;

// Record Regular2dMesh: the mesh fields, then "grid_cell_size" and
// "grid_dimension" (width = grid columns, height = grid rows).
void encodeMeshCloud(CachingEncoder &encoder, const HolmvarenMeshCloud &dsm);
// Reads a Regular2dMesh into a DSM made with the default constructor: the
// mesh, the cell size, then a grid of the stored shape holding the z of each
// vertex on its node and -infinity elsewhere. Throws "data_decoding_failed"
// for a negative grid dimension (and as decodeMesh does); a grid that cannot
// be held is an allocation failure.
void decodeMeshCloud(CachingDecoder &decoder, HolmvarenMeshCloud &dsm);

} // namespace HolmvarenAvro
