#pragma once

#include "mesh/TexturingTypes.h"

#include "model/HolmvarenMesh.h"

#include <cstdint>
#include <vector>

// The pairs of faces that share an edge (by vertex indices), ascending and
// without duplicates: an edge of three or more faces pairs every two of them,
// a face that uses one edge twice pairs with itself.
std::vector<UndirectedEdge<unsigned int>> adjacentFacePairs(const std::vector<HolmvarenMesh::Triangle> &triangles);

// Groups edge-connected faces of equal label into patches (union by rank,
// ordered by their root face), with their border edges and the neighbouring
// patches of another real view. labels holds one entry per triangle.
std::vector<Patch> facePatches(const std::vector<HolmvarenMesh::Triangle> &triangles,
                               const std::vector<UndirectedEdge<unsigned int>> &adjacency,
                               const std::vector<std::uint16_t> &labels);
