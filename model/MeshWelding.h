#pragma once

#include "model/HolmvarenMesh.h"
#include "model/PointXYZRGBL.h"

#include <vector>

// Merges points with identical coordinates (exact float comparison, 0.0
// equal to -0.0, NaN equal to NaN) into the lowest-indexed one, whose other
// fields survive; drops points no triangle uses and renumbers the rest in
// the order of their first use. Triangles keep their count and positions;
// degenerate ones stay.
void weldMeshVertices(std::vector<PointXYZRGBL> &points, std::vector<HolmvarenMesh::Triangle> &triangles);

// The same for texture coordinates (u, v) and the per-triangle triples.
void weldMeshUvs(std::vector<HolmvarenMesh::UvPosition> &uvs, std::vector<HolmvarenMesh::UvTriple> &triples);
