#pragma once

#include "mesh/MeshCleanupOptions.h"
#include "model/HolmvarenMesh.h"

#include <cstdint>

#include <Eigen/Core>

// Dangling triangles and narrow notches along open boundaries.
namespace MeshCleanup {

// Removes every vertex that does not lie in at least two of the remaining
// triangles, repeatedly, with its triangles (isolated triangles, ears,
// strips one triangle wide), through remesh; returns remesh's counts.
Counts removeEars(const HolmvarenMesh::Ptr &mesh);

// Closes, for at most iterations passes, every boundary vertex with exactly
// two open edges by a triangle across the notch whose bend against its two
// neighbours is below maxAngle degrees; winding follows the neighbours.
// Vertices are visited in ascending index. Resets the history; with 0
// iterations or an empty mesh does nothing.
void fillEars(const HolmvarenMesh::Ptr &mesh, std::uint64_t iterations, float maxAngle);

// The bend in degrees of a closing triangle with unit normal nC between
// neighbours of unit normals nA and nB: with parallel neighbours the angle
// to nA (180 for a triangle folded back onto them); otherwise its lean out
// of their plane, plus the angle to the nearer neighbour when it falls
// outside the arc between them.
float earBendAngle(const Eigen::Vector3f &nA, const Eigen::Vector3f &nB, const Eigen::Vector3f &nC);

} // namespace MeshCleanup
