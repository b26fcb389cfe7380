#include "nurvo/fusion/MeshMerger.h"

#include <stdexcept>
#include <string>

void MeshMergerSerial::merge(const MeshIO::Mesh& part) {
  const std::size_t number = mParts++;
  const std::size_t nv = part.vertices.size();
  for (std::size_t f = 0; f < part.faces.size(); ++f)
    for (const std::int32_t v : part.faces[f])
      if (v < 0 || std::size_t(v) >= nv)
        throw std::runtime_error("MeshMerger: face " + std::to_string(f) + " of part " + std::to_string(number) +
                                 " names vertex " + std::to_string(v) + " outside the part's " + std::to_string(nv) +
                                 " vertices.");

  const bool has = part.reliability.has_value();
  if (reliabilityMode == 0)
    reliabilityMode = has ? 1 : 2;
  else if (has != (reliabilityMode == 1))
    throw std::runtime_error("MeshMerger: Cannot merge meshes that contain vertex reliability with those who don't.");
  if (has && part.reliability->size() != nv)
    throw std::runtime_error("MeshMerger: Mesh to be merged has mismatching N of reliability scores and N vertices.");

  std::vector<std::int32_t> remap(nv, -1);
  const std::int32_t firstNew = std::int32_t(vertexIndex.size());
  for (std::size_t i = 0; i < nv; ++i) {
    const Eigen::Vector3f p(part.vertices[i][0], part.vertices[i][1], part.vertices[i][2]);
    const auto found = vertexIndex.find(p);
    if (found != vertexIndex.end()) {
      remap[i] = found->second;
      if (trackSeams) seamVertices.push_back(found->second);
      continue;
    }
    const std::int32_t k = std::int32_t(vertexIndex.size());
    vertexIndex.emplace(p, k);
    remap[i] = k;
    if (reliabilityMode == 1)
      addVertexWithReliability(p, (*part.reliability)[i]);
    else
      addVertex(p);
  }
  for (const auto& face : part.faces) {
    const Eigen::Vector3i mapped(remap[std::size_t(face[0])], remap[std::size_t(face[1])], remap[std::size_t(face[2])]);
    if (trackSeams) {
      int old = 0, fresh = -1;
      for (int c = 0; c < 3; ++c) {
        if (mapped[c] < firstNew)
          ++old;
        else
          fresh = mapped[c];
      }
      if (old >= 2) seamFaceTally += 2;
      if (old == 2) seamVertices.push_back(fresh);
    }
    addFace(mapped);
  }
}
