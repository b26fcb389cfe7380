#pragma once

#include "nurvo/fusion/AdaptiveOctreeRaytracer.h"
#include "nurvo/fusion/ConnectivityEnhancedLinearOctree.h"

#include <Eigen/Core>

#include <cstdint>
#include <vector>

namespace MeshIO {
struct Mesh;
}

// The triangles of a mesh in an adaptive, complete, face-balanced linear octree, for tracing
// rays against the mesh. Built once by its constructor, then only read (by many threads).
class MeshRayReliabilityIndex {
 public:
  struct Options {
    std::uint32_t max_triangles_per_leaf = 8;  // a cell overlapping at most this many triangles is a leaf
    float min_cell_size = 0.f;  // a cell with an edge not above this is a leaf; <= 0: half the shortest edge
    std::int32_t max_level = 12;  // a cell at this level or deeper is a leaf
  };

  // Reads only the mesh's vertices and faces. A mesh without vertices or faces gives the empty
  // index (no node, cube_size 1, origin 0). Throws std::invalid_argument naming the first face
  // whose vertex index lies outside the mesh.
  MeshRayReliabilityIndex(const MeshIO::Mesh& mesh, const Options& options);

  // Node n's cell holds the triangles (faces, ascending) listed in cell_triangles[n]; every
  // triangle whose box meets a leaf's closed cell is listed in that leaf.
  ConnectivityEnhancedLinearOctree<TriangleIndexNode> octree;
  std::vector<std::vector<std::uint32_t>> cell_triangles;
  float cube_size = 1.0f;                                 // edge of the root cube, a power of two
  Eigen::Vector3f origin = Eigen::Vector3f::Zero();       // minimum corner of the root cube
};
