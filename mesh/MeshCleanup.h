#pragma once

#include "mesh/MeshCleanupOptions.h"
#include "model/HolmvarenMesh.h"

struct TrianglesPerVertex;

// Turns a freshly fused mesh into one fit for simplification and texturing.
// Edits the mesh in place on the caller's thread; nobody else may use the
// mesh meanwhile. Nothing is rolled back when a step throws.
namespace MeshCleanup {

// Runs basicCleanup, the reliability cleanup (runReliabilityCleanup), the ear
// removal (earCleanup and earRemoval, names prefixed "ear removal ") and the
// ear filling (earCleanup, earFillingIterations > 0) and returns their counts.
// Throws std::runtime_error "invalid mesh, has more than 4 billion vertices"
// before any step.
Counts run(const HolmvarenMesh::Ptr &mesh, Options options);

// Removes the unreliable, inside-out and small floating components, the
// largest unreliable region of the largest component with the small pieces
// it cuts off, and the vertices outside the box; returns remesh's counts.
// Among equal sizes the component and the region first by index count as
// the largest.
Counts reliabilityCleanup(const HolmvarenMesh::Ptr &mesh, const Options &options);

// Closes the reliable region on the vertex graph (dilationIterations rings
// grown, then erosionIterations shrunk) and writes every confidence as
// confidenceThreshold + 1 (reliable) or confidenceThreshold. Parallel over
// the vertices; the result does not depend on the threads.
void confidenceDilationErosion(const HolmvarenMesh::Ptr &mesh, const Options &options,
                               const TrianglesPerVertex &trianglesPerVertex);

} // namespace MeshCleanup
