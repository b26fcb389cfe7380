#include "nurvo/fusion/CellTriangles.h"

#include "nurvo/fusion/CubeTables.h"
#include "nurvo/fusion/ExtractionTables.h"
#include "nurvo/fusion/VoxelData.h"
#include "nurvo/fusion/VoxelDataTGV.h"
#include "nurvo/fusion/VoxelNeighbourhood.h"

template <typename R>
std::vector<PositionTriangle> CellTriangles<R>::triangulateCellCorners(const Octree& octree, unsigned i) {
  std::vector<PositionTriangle> out;
  const MortonCode& own = octree.voxels[i].key;
  for (unsigned c = 0; c < 8; ++c) {
    const StaticVector<unsigned, 8> around = VoxelNeighbourhood<R>::cellsAroundCorner(octree, i, c);
    if (around.size() <= 4) continue;
    bool handled = true;
    for (unsigned n : around) handled &= n == i || !extractionTables::handledBefore(octree.voxels[n].key, own);
    if (!handled) continue;
    const Eigen::Vector3f p = VoxelNeighbourhood<R>::cornerPosition(octree, i, c);
    for (const PositionTriangle& t : triangulateDualCube(octree, DualCube<R>::arrangeDualCube(octree, around, p)))
      out.push_back(t);
  }
  return out;
}

template <typename R>
StaticVector<PositionTriangle, 12> CellTriangles<R>::triangulateDualCube(const Octree& octree,
                                                                         const std::array<unsigned, 8>& cube) {
  std::array<Eigen::Vector3f, 8> centres;
  std::array<float, 8> values{};
  for (std::size_t k = 0; k < 8; ++k) {
    centres[k] = octree.voxels[cube[k]].key.cellCenter();
    values[k] = octree.voxels[cube[k]].value;
  }
  const std::array<bool, 6> flags = tetrahedronFlags(cube);
  StaticVector<PositionTriangle, 12> out;
  for (std::size_t j = 0; j < 6; ++j)
    if (flags[j])
      for (const PositionTriangle& t : triangulateTetrahedron(cubeTetrahedra[j], centres, values)) out.push_back(t);
  return out;
}

template <typename R>
std::vector<PositionTriangle> CellTriangles<R>::cellFaceTriangles(const Octree& octree, unsigned i,
                                                                  bool outerFacesOnly, bool hideOuterFaces) {
  constexpr std::uint32_t none = VoxelCell::emptySlot;
  const R& v = octree.voxels[i];
  std::vector<PositionTriangle> out;
  for (unsigned f = 0; f < 6; ++f) {
    const auto& slots = v.neighbors[f];
    const std::uint32_t n = slots[0];
    bool drawn;
    if (outerFacesOnly && i < octree.setASize) {
      drawn = n == none && !hideOuterFaces;
    } else if (n == none) {
      drawn = !hideOuterFaces;
    } else {
      const std::uint8_t level = octree.voxels[n].key.level;
      if (level == v.key.level)
        drawn = (f & 1u) != 0;
      else if (level < v.key.level)
        drawn = true;
      else
        drawn = slots[3] == none;
    }
    if (!drawn) continue;
    Eigen::Vector3f q[4];
    for (int k = 0; k < 4; ++k) {
      const Position3f& c = cornerPositions[faceCorners[f][k]];
      q[k] = v.key.pointInCell(Eigen::Vector3f(c[0], c[1], c[2]));
    }
    out.push_back({q[0], q[1], q[2]});
    out.push_back({q[0], q[2], q[3]});
  }
  return out;
}

template struct CellTriangles<AdaptiveVoxelData<VoxelData>>;
template struct CellTriangles<AdaptiveVoxelData<VoxelDataTGV>>;
