#pragma once

#include <vector>

class DepthSampler;
class SrcView;
namespace MeshIO {
struct Mesh;
}

// The view half of the fused mesh's reliability pass.

// Footprint radius of every vertex: sqrt(A / (3 pi)), A the summed areas of its faces (0 for a
// vertex in no face).
std::vector<float> vertexFootprintRadii(const MeshIO::Mesh& mesh);

// Adds one view's votes: for every vertex the sampler sees (footprint = its radius), the vote
// weight of b - |v - C| with band half-width (b / fx) x 0.5 x widthFactor, b the observed range.
// Vertices without a sample are left alone. Runs in parallel over the vertices.
void addViewReliabilityVotes(const SrcView& view, const DepthSampler& sampler, const MeshIO::Mesh& mesh,
                             const std::vector<float>& radii, float widthFactor, std::vector<float>& reliability);
