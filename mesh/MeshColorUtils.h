#pragma once

#include "mesh/MeshVertexColorAccumulator.h"

#include <cstdint>
#include <vector>

class HolmvarenMesh;

// The finishing steps of mesh colouring. Each checks its arguments first and
// throws std::invalid_argument without changing anything.
namespace MeshColorUtils {

// primary becomes the blend of both modalities' mean colours: where both have
// weight, (W x primary mean + secondary mean) / (W + 1); where one has, its
// mean; weight 1 wherever a colour results.
void blendModalityContributions(std::vector<MeshVertexColorAccumulator> &primary,
                                const std::vector<MeshVertexColorAccumulator> &secondary, float primary_weight);

// Gives uncoloured vertices connected to coloured ones the inverse-distance
// weighted mean of their neighbours by Jacobi sweeps (weight 1). Sweeps go on
// past maxIterations while a sweep still reaches new vertices. Writes one
// convergence line to standard output when it sweeps.
void interpolateUncoloredVertices(HolmvarenMesh &mesh, std::vector<MeshVertexColorAccumulator> &accumulators,
                                  unsigned long maxIterations, float tolerance);

// Writes every vertex's red, green and blue: the rounded mean colour, or the
// blank colour's (0xAARRGGBB, alpha ignored) without weight. Alpha and every
// other field stay. Emits cloudModelChanged(ChangeColors) once, also when empty.
void finalizeColors(HolmvarenMesh &mesh, const std::vector<MeshVertexColorAccumulator> &accumulators,
                    std::uint32_t blankColor);

} // namespace MeshColorUtils
