#pragma once

#include "nurvo/fusion/DualCube.h"

#include <vector>

// Per-voxel triangles of adaptive marching tetrahedra and of the octree face drawing, in
// unit-cube positions. R is AdaptiveVoxelData<VoxelData> or AdaptiveVoxelData<VoxelDataTGV>.
template <typename R>
struct CellTriangles {
  using Octree = ConnectivityEnhancedLinearOctree<R>;

  // The dual cubes of the corners of voxel i that it handles (five or more voxels around the
  // corner, i the greatest by level and key), each cut into tetrahedra.
  static std::vector<PositionTriangle> triangulateCellCorners(const Octree& octree, unsigned i);
  static StaticVector<PositionTriangle, 12> triangulateDualCube(const Octree& octree,
                                                                const std::array<unsigned, 8>& cube);
  // Two triangles per drawn face of voxel i.
  static std::vector<PositionTriangle> cellFaceTriangles(const Octree& octree, unsigned i, bool outerFacesOnly,
                                                         bool hideOuterFaces);
};
