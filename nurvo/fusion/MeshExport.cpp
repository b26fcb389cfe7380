#include "nurvo/fusion/AdaptiveMeshFusion.h"
#include "nurvo/fusion/MeshExtraction.h"
#include "nurvo/fusion/MeshIO.h"
#include "nurvo/fusion/MeshMerger.h"

#include <iostream>
#include <stdexcept>

namespace {

void printExportLine(std::size_t i, std::size_t n, const MortonCode& key) {
  std::cout << "exporting treetop (" << i << "/" << n << ") " << key << std::endl;
}

}  // namespace

std::string AdaptiveMeshFusionBase::exportMergedMesh() {
  const MeshExtractionOptions& extraction = options.mesh_extraction_options;
  const float factor = extraction.simplification_factor;
  const bool asked = factor != 1.0f || extraction.max_n_triangles != 0;
  if (asked && !extraction.simplifier)
    throw std::runtime_error(
        "A simplifier must be provided when mesh_extraction_options.simplification_factor != 1.0f or "
        "mesh_extraction_options.max_n_triangles != 0.");
  const bool simplify = extraction.simplifier && factor != 1.0f;
  const bool limit = extraction.simplifier && extraction.max_n_triangles != 0;
  const std::string path = working_folder + MeshIO::meshFileName(options.mesh_extraction_method) + ".ply";

  InMemoryMeshMerger merger(simplify);
  for (std::size_t i = 0; i < treetops.size(); ++i) {
    printExportLine(i, treetops.size(), treetops[i].key);
    MeshIO::Mesh part;
    {
      TGVPart octree = loadPart(int(i), treetops[i].maxLevel);
      part = extractMesh(octree, scene_min, options.mesh_extraction_method, root_size);
    }
    checkCancel();
    if (simplify) {
      const std::uint64_t target = std::uint64_t(float(part.faces.size()) / factor);
      part = extraction.simplifier(part, target, nullptr);
    }
    merger.merge(part);
    checkCancel();
  }
  MeshIO::Mesh mesh = std::move(merger.mesh);
  const std::vector<std::int32_t> seams = std::move(merger.seamVertices);
  const std::size_t tally = merger.seamFaceTally;

  if (simplify) {
    const std::uint64_t seamShare = std::uint64_t(float(tally) * (factor - 1.0f) / factor);
    mesh = extraction.simplifier(mesh, std::uint64_t(mesh.faces.size()) - seamShare, &seams);
  }
  checkCancel();
  if (limit && mesh.faces.size() > extraction.max_n_triangles)
    mesh = extraction.simplifier(mesh, extraction.max_n_triangles, nullptr);
  checkCancel();
  if (extraction.compute_reliability) meshReliabilityCalc(mesh);
  checkCancel();
  mesh.storeToPly(path);
  return path;
}

std::vector<std::string> AdaptiveMeshFusionBase::exportPartMeshes() {
  const std::string stem = working_folder + MeshIO::meshFileName(options.mesh_extraction_method) + "_part_";
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < treetops.size(); ++i) {
    printExportLine(i, treetops.size(), treetops[i].key);
    TGVPart octree = loadPart(int(i), treetops[i].maxLevel);
    const std::string path = stem + std::to_string(i) + ".ply";
    MeshIO::Mesh part = extractMesh(octree, scene_min, options.mesh_extraction_method, root_size);
    if (options.mesh_extraction_options.compute_reliability) meshReliabilityCalc(part);
    part.storeToPly(path);
    checkCancel();
    paths.push_back(path);
  }
  return paths;
}
