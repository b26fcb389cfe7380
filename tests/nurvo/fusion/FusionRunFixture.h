#pragma once

// A fusion over node files written from given leaves, and a host stand-in for the device side
// that records what the batch step asks of it.

#include "nurvo/Workspace.h"
#include "nurvo/fusion/AdaptiveMeshFusion.h"
#include "nurvo/fusion/CoarseToFine.h"
#include "nurvo/fusion/MeshIO.h"
#include "nurvo/fusion/NodeFile.h"
#include "nurvo/fusion/TreetopSolver.h"

#include <Eigen/Core>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace fusionRun {

using Fusion = AdaptiveMeshFusion<OptimizationMethod::TGV, true>;
using Sources = std::vector<std::shared_ptr<MeshFusionInputSource>>;

// The leaves as compact node records, scale = half the cell edge of the unit cube.
inline void writeLeaves(const std::string& path, const std::vector<MortonCode>& leaves) {
  NodeFileWriter<CompactNodeRecord> writer(path);
  for (const MortonCode& k : leaves) writer.put(CompactNodeRecord(k, ScaleData{std::ldexp(0.5f, -k.level), 1}));
  if (!writer.finish()) throw std::runtime_error("could not write " + path);
}

// The treetops of the leaves as the driver makes them: identified with the budget, start levels
// from ctfLevels, level order written to the sorted node file.
inline void prepareTreetops(AdaptiveMeshFusionBase& fusion, const std::vector<MortonCode>& leaves,
                            std::uint32_t budget, std::int32_t ctfLevels) {
  writeLeaves(fusion.nodes_path, leaves);
  NodeFileReader<CompactNodeRecord> reader(fusion.nodes_path);
  fusion.treetops = identifyTreetops(reader, budget, [] {});
  for (auto& t : fusion.treetops) t.startLevel = treetopStartLevel(t, ctfLevels);
  reorderNodesByLevel(fusion.nodes_path, fusion.sorted_nodes_path, fusion.treetops);
}

// A workspace without views: the view integration has nothing to do.
inline std::shared_ptr<Workspace> emptyWorkspace(const std::string& folder) {
  auto workspace = std::make_shared<Workspace>();
  workspace->imageFolder = folder;
  workspace->workingFolder = folder;
  return workspace;
}

// The stand-in device: keeps a log of the calls ("addPart 3" = part with 3 voxels at batch
// position ...), and on download writes u = field(voxel centre) of each set-A voxel, clamped to
// [-1, 1], when a field is set. Throws from integrateView when viewError is set.
class RecordingSolver : public TreetopSolver {
 public:
  using Field = std::function<float(const Eigen::Vector3f&)>;

  void selectDevice(std::int32_t device) override { log("selectDevice " + std::to_string(device)); }
  void beginBatch() override {
    log("beginBatch");
    mRootSize = 0.f;
  }
  void addPart(const TGVPart& part, std::int32_t, float rootSize, const Eigen::Vector3f& origin) override {
    log("addPart " + std::to_string(part.voxels.size()));
    mRootSize = rootSize;
    mOrigin = origin;
  }
  void createIntegration(const AdaptiveMeshFusionOptions&) override { log("createIntegration"); }
  void integrateView(const SrcView&, const std::vector<std::uint32_t>& positions) override {
    log("integrateView " + std::to_string(positions.size()));
    if (viewError) throw std::runtime_error("view failure");
  }
  void uploadRayVotes(std::size_t i, const TGVPart&) override { log("uploadRayVotes " + std::to_string(i)); }
  void mergeRayVotes(bool, double) override { log("mergeRayVotes"); }
  void applyWeightsToBins() override { log("applyWeightsToBins"); }
  void uploadNeighbors(std::size_t i, const TGVPart&) override { log("uploadNeighbors " + std::to_string(i)); }
  void initialize(const std::vector<int>& fresh) override {
    std::string s = "initialize";
    for (int i : fresh) s += " " + std::to_string(i);
    log(s);
  }
  void uploadValues(std::size_t i, const TGVPart&) override { log("uploadValues " + std::to_string(i)); }
  void optimize() override { log("optimize"); }
  void download(std::size_t i, TGVPart& part) override {
    log("download " + std::to_string(i));
    if (!field) return;
    for (std::size_t v = 0; v < part.setASize; ++v) {
      auto& voxel = part.voxels[v];
      const Eigen::Vector3f centre = voxel.key.cellCenter() * mRootSize + mOrigin;
      voxel.value = std::clamp(field(centre), -1.f, 1.f);
    }
  }
  void endBatch() override { log("endBatch"); }

  std::vector<std::string> calls() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mCalls;
  }

  Field field;
  bool viewError = false;

 private:
  void log(const std::string& s) {
    std::lock_guard<std::mutex> lock(mMutex);
    mCalls.push_back(s);
  }

  mutable std::mutex mMutex;
  std::vector<std::string> mCalls;
  float mRootSize = 0.f;
  Eigen::Vector3f mOrigin = Eigen::Vector3f::Zero();
};

// Every cell of the unit cube at `level`, in key order.
inline std::vector<MortonCode> uniformLeaves(std::uint8_t level) {
  std::vector<MortonCode> out;
  const std::uint32_t n = 1u << level;
  for (std::uint32_t x = 0; x < n; ++x)
    for (std::uint32_t y = 0; y < n; ++y)
      for (std::uint32_t z = 0; z < n; ++z) out.push_back(MortonCode::fromCoordinates(x, y, z, level));
  std::sort(out.begin(), out.end());
  return out;
}

// The names in a folder, sorted.
inline std::vector<std::string> folderEntries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The text of the exception f throws, or "" when it throws none.
inline std::string message(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// Reads the binary PLY files the fusion writes (x, y, z, optional confidence; uchar-int faces).
inline MeshIO::Mesh readFusedPly(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  std::size_t vertices = 0, faces = 0;
  bool confidence = false;
  while (std::getline(in, line) && line != "end_header") {
    if (line.rfind("element vertex ", 0) == 0) vertices = std::stoul(line.substr(15));
    if (line.rfind("element face ", 0) == 0) faces = std::stoul(line.substr(13));
    if (line == "property float confidence") confidence = true;
  }
  MeshIO::Mesh m;
  m.vertices.resize(vertices);
  if (confidence) m.reliability.emplace(vertices);
  for (std::size_t v = 0; v < vertices; ++v) {
    in.read(reinterpret_cast<char*>(m.vertices[v].data()), 12);
    if (confidence) in.read(reinterpret_cast<char*>(&(*m.reliability)[v]), 4);
  }
  m.faces.resize(faces);
  for (std::size_t f = 0; f < faces; ++f) {
    unsigned char n = 0;
    in.read(reinterpret_cast<char*>(&n), 1);
    in.read(reinterpret_cast<char*>(m.faces[f].data()), 12);
  }
  if (!in) throw std::runtime_error("could not read " + path);
  return m;
}

// The edge of the finest voxels of the fusion's treetops.
inline float finestEdge(const AdaptiveMeshFusionBase& fusion) {
  std::uint8_t maxLevel = 0;
  for (const auto& t : fusion.treetops) maxLevel = std::max(maxLevel, t.maxLevel);
  return fusion.root_size / std::ldexp(1.f, maxLevel);
}

// The coarse-to-fine walk and the merged export, their lines kept from the test's output.
inline MeshIO::Mesh walkAndExport(AdaptiveMeshFusionBase& fusion) {
  testing::internal::CaptureStdout();
  fusion.runCoarseToFine();
  const std::string path = fusion.exportMergedMesh();
  testing::internal::GetCapturedStdout();
  return readFusedPly(path);
}

}  // namespace fusionRun
