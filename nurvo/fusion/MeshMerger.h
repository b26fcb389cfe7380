#pragma once

#include "nurvo/fusion/MeshIO.h"
#include "nurvo/fusion/PositionHash.h"

#include <Eigen/Core>

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

// Joins part meshes into one: positions whose three floats are equal are welded (+0 and -0
// alike, NaN never), faces re-indexed and kept, reliability carried along. The strategy
// decides what the merged mesh holds and reports it through the add operations.
class MeshMergerBase {
 public:
  virtual void merge(const MeshIO::Mesh& part) = 0;
  virtual void addVertex(const Eigen::Vector3f& position) = 0;
  virtual void addVertexWithReliability(const Eigen::Vector3f& position, float reliability) = 0;
  virtual void addFace(const Eigen::Vector3i& face) = 0;

 protected:
  ~MeshMergerBase() = default;
};

// The serial strategy. Throws std::runtime_error for a part whose reliability presence differs
// from the earlier parts', whose reliability count differs from its vertex count, or one of whose
// faces names a vertex outside the part (the part and face are named); nothing of such a part is
// merged. With trackSeams every welded vertex and the third vertex of a face resting on a seam
// edge go to seamVertices, and seamFaceTally grows by 2 per face with two or three old vertices.
class MeshMergerSerial : public MeshMergerBase {
 public:
  explicit MeshMergerSerial(bool trackSeams) : trackSeams(trackSeams) {}
  void merge(const MeshIO::Mesh& part) override;

  bool trackSeams;
  std::size_t seamFaceTally = 0;
  std::vector<std::int32_t> seamVertices;
  std::int32_t reliabilityMode = 0;  // 0 nothing merged yet, 1 with reliability, 2 without
  std::unordered_map<Eigen::Vector3f, std::int32_t, PositionHash, PositionEqual> vertexIndex;

 protected:
  ~MeshMergerSerial() = default;

 private:
  std::size_t mParts = 0;
};

// Keeps the merged mesh in memory.
template <typename Strategy>
class InMemoryMeshMergerBase final : public Strategy {
 public:
  explicit InMemoryMeshMergerBase(bool trackSeams) : Strategy(trackSeams) {}

  void addVertex(const Eigen::Vector3f& p) override { mesh.vertices.push_back({p.x(), p.y(), p.z()}); }
  void addVertexWithReliability(const Eigen::Vector3f& p, float reliability) override {
    if (!mesh.reliability) mesh.reliability.emplace();
    mesh.vertices.push_back({p.x(), p.y(), p.z()});
    mesh.reliability->push_back(reliability);
  }
  void addFace(const Eigen::Vector3i& f) override { mesh.faces.push_back({f.x(), f.y(), f.z()}); }

  MeshIO::Mesh mesh;
};

using InMemoryMeshMerger = InMemoryMeshMergerBase<MeshMergerSerial>;
