#include "nurvo/fusion/MeshExtraction.h"

#include "nurvo/fusion/CellTriangles.h"
#include "nurvo/fusion/ConcurrentTriangleAdder.h"
#include "nurvo/fusion/DualContouringAdaptive.h"
#include "nurvo/fusion/PrimalContouringAdaptive.h"
#include "nurvo/fusion/VoxelData.h"
#include "nurvo/fusion/VoxelDataTGV.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <stdexcept>

namespace {

using Adder = ConcurrentTriangleAdder<Eigen::Vector3f>;

// Adds the unit-cube triangles of `trianglesOf(i)` for every voxel index below `end` and pops
// the mesh in world coordinates.
template <typename Fn>
MeshIO::Mesh collectUnitCubeTriangles(std::size_t end, float scale, const Eigen::Vector3f& origin, Fn trianglesOf) {
  Adder adder;
  tbb::parallel_for(tbb::blocked_range<unsigned>(0, static_cast<unsigned>(end)),
                    [&](const tbb::blocked_range<unsigned>& r) {
                      Adder::ThreadHandle handle(adder);
                      for (unsigned i = r.begin(); i != r.end(); ++i)
                        for (const PositionTriangle& t : trianglesOf(i)) handle.addTriangle(t[0], t[1], t[2]);
                    });
  const TranslateScalePointTransformer toWorld(scale, origin);
  return toMesh(adder.pop(&toWorld));
}

}  // namespace

namespace AdaptiveMarchingTetrahedra {
template <typename R>
MeshIO::Mesh ExtractTriangleMesh(const ConnectivityEnhancedLinearOctree<R>& octree, float scale,
                                 const Eigen::Vector3f& origin) {
  return collectUnitCubeTriangles(octree.setASize, scale, origin, [&](unsigned i) {
    return CellTriangles<R>::triangulateCellCorners(octree, i);
  });
}
}  // namespace AdaptiveMarchingTetrahedra

namespace AdaptiveVisualizeOctree {
template <typename R>
MeshIO::Mesh ExtractTriangleMesh(const ConnectivityEnhancedLinearOctree<R>& octree, float scale,
                                 const Eigen::Vector3f& origin, bool outerFacesOnly, bool hideOuterFaces) {
  return collectUnitCubeTriangles(octree.voxels.size(), scale, origin, [&](unsigned i) {
    return CellTriangles<R>::cellFaceTriangles(octree, i, outerFacesOnly, hideOuterFaces);
  });
}
}  // namespace AdaptiveVisualizeOctree

template <typename R>
MeshIO::Mesh extractMesh(ConnectivityEnhancedLinearOctree<R>& octree, const Eigen::Vector3f& origin,
                         std::uint8_t method, float scale) {
  switch (method) {
    case 0: return PrimalContouringAdaptive::ExtractTriangleMesh(octree, scale, origin);
    case 1: return DualContouringAdaptive::ExtractTriangleMesh(octree, scale, origin);
    case 2: return AdaptiveMarchingTetrahedra::ExtractTriangleMesh(octree, scale, origin);
    case 10: return AdaptiveVisualizeOctree::ExtractTriangleMesh(octree, scale, origin, true, true);
    case 11: return AdaptiveVisualizeOctree::ExtractTriangleMesh(octree, scale, origin, false, true);
    default: throw std::runtime_error("Bad mesh extraction enum provided.");
  }
}

template <typename R>
void extractMeshToPly(ConnectivityEnhancedLinearOctree<R>& octree, const std::string& path,
                      const Eigen::Vector3f& origin, std::uint8_t method, float scale) {
  extractMesh(octree, origin, method, scale).storeToPly(path);
}

#define KORVENDA_MESH_EXTRACTION(R)                                                                        \
  template MeshIO::Mesh extractMesh<R>(ConnectivityEnhancedLinearOctree<R>&, const Eigen::Vector3f&,       \
                                       std::uint8_t, float);                                               \
  template void extractMeshToPly<R>(ConnectivityEnhancedLinearOctree<R>&, const std::string&,              \
                                    const Eigen::Vector3f&, std::uint8_t, float);                          \
  template MeshIO::Mesh AdaptiveMarchingTetrahedra::ExtractTriangleMesh<R>(                                \
      const ConnectivityEnhancedLinearOctree<R>&, float, const Eigen::Vector3f&);                          \
  template MeshIO::Mesh AdaptiveVisualizeOctree::ExtractTriangleMesh<R>(                                   \
      const ConnectivityEnhancedLinearOctree<R>&, float, const Eigen::Vector3f&, bool, bool);

KORVENDA_MESH_EXTRACTION(AdaptiveVoxelData<VoxelData>)
KORVENDA_MESH_EXTRACTION(AdaptiveVoxelData<VoxelDataTGV>)
