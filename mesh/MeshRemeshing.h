#pragma once

#include "mesh/MeshCleanupOptions.h"
#include "model/HolmvarenMesh.h"

#include <vector>

// The topological repairs of the mesh cleanup. Each edits the mesh in place on
// the caller's thread; nobody else may use the mesh meanwhile.
namespace MeshCleanup {

// Runs the switched-on repairs in order: duplicated vertices (the first by
// index of equal positions stays), linear triangles, duplicated triangles
// (rotated to start at their smallest index and left sorted; the first by
// index stays), unconnected vertices; compacts the vertices when any were
// dropped. A textured mesh whose triangles change loses its texture data.
Counts basicCleanup(const HolmvarenMesh::Ptr &mesh, const Options &options);

// Keeps the vertices whose flag is set and the triangles made only of them,
// in order, renumbered; always drops the texture data and resets the
// history. Returns ("vertices remesh", removed), ("triangles remesh",
// removed). Throws std::runtime_error when keep does not hold one flag per
// vertex; the mesh is then untouched.
Counts remesh(const HolmvarenMesh::Ptr &mesh, const std::vector<bool> &keep);

} // namespace MeshCleanup
