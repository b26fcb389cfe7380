#include "nurvo/fusion/CoarseToFine.h"

#include "nurvo/AbstractProgress.h"
#include "nurvo/IOError.h"
#include "nurvo/fusion/AdaptiveMeshFusion.h"
#include "nurvo/fusion/MeshIO.h"
#include "nurvo/fusion/TreetopSolver.h"

#include "core/TimingReport.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <stdexcept>

void validateSceneBox(const Eigen::Vector3f& min, const Eigen::Vector3f& max) {
  const std::string label = "BBox validation";
  if (!min.allFinite() || !max.allFinite())
    throw std::runtime_error(label + ": invalid BBox - non-finite coordinates.");
  if (min.isZero(0.f) && max.isZero(0.f))
    throw std::runtime_error(label + ": invalid BBox - min and max are both zero (default value).");
  if (min == max) throw std::runtime_error(label + ": invalid BBox - min and max are equal.");
  if (min.x() >= max.x() || min.y() >= max.y() || min.z() >= max.z())
    throw std::runtime_error(label + ": invalid BBox - some components in min are larger or equal than in max.");
}

std::uint8_t treetopStartLevel(const octree_treetop::NodeInfo& treetop, std::int32_t ctfLevels) {
  if (ctfLevels == -1 || std::int32_t(treetop.maxLevel) <= ctfLevels) return treetop.key.level;
  return std::max<std::uint8_t>(treetop.key.level, std::uint8_t(treetop.maxLevel - ctfLevels));
}

void reorderNodesByLevel(const std::string& input, const std::string& output,
                         std::vector<octree_treetop::NodeInfo>& treetops) {
  constexpr std::size_t size = CompactNodeRecord::recordSize;
  std::ifstream in(input, std::ios::binary);
  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  std::vector<unsigned char> buffer;
  std::array<std::vector<std::uint64_t>, MortonCode::maxLevel + 1> buckets;
  for (octree_treetop::NodeInfo& treetop : treetops) {
    const std::uint64_t count = treetop.nodeCount();
    buffer.resize(std::size_t(count) * size);
    in.clear();
    in.seekg(std::streamoff(treetop.firstNode * size));
    if (count > 0 && (!in || !in.read(reinterpret_cast<char*>(buffer.data()), std::streamsize(buffer.size()))))
      throw nurvo::IOError("Could not read nodes from file");
    for (auto& bucket : buckets) bucket.clear();
    for (std::uint64_t r = 0; r < count; ++r) {
      const unsigned char level = buffer[std::size_t(r * size + 12)];
      if (level > MortonCode::maxLevel)
        throw nurvo::IOError("Corrupt node file " + input + ": record " + std::to_string(treetop.firstNode + r) +
                             " has level " + std::to_string(level));
      buckets[level].push_back(r);
    }
    for (const auto& bucket : buckets)
      for (const std::uint64_t r : bucket) out.write(reinterpret_cast<const char*>(&buffer[std::size_t(r * size)]), size);
    std::uint32_t kept = std::uint32_t(count), parents = 0;
    for (int level = int(treetop.maxLevel) - 1; level >= int(treetop.startLevel); --level) {
      const std::uint32_t finer = std::uint32_t(buckets[std::size_t(level + 1)].size());
      kept -= finer;
      parents = (parents + finer) / 8;
      treetop.levelCellCounts.push_back(kept + parents);
      treetop.levelNodeCounts.push_back(kept);
    }
  }
  out.close();
  if (out.fail() || out.bad()) throw nurvo::IOError("Could not write nodes to file");
}

std::vector<std::vector<int>> packTreetopBatches(const std::vector<octree_treetop::NodeInfo>& treetops,
                                                 std::uint8_t level, std::uint32_t budget) {
  std::vector<std::vector<int>> batches;
  std::vector<std::uint32_t> sums;
  for (std::size_t t = 0; t < treetops.size(); ++t) {
    const octree_treetop::NodeInfo& treetop = treetops[t];
    if (treetop.startLevel > level || level > treetop.maxLevel) continue;
    const std::uint32_t count = std::uint32_t(treetop.levelCellCounts.at(std::size_t(treetop.maxLevel - level)));
    std::size_t b = 0;
    while (b < batches.size() && std::uint32_t(sums[b] + count) > budget) ++b;
    if (b == batches.size()) {
      batches.emplace_back();
      sums.push_back(0);
    }
    batches[b].push_back(int(t));
    sums[b] += count;
  }
  return batches;
}

namespace {

void progressStep(AbstractProgress* progress) {
  if (!progress) return;
  progress->checkCancel();
  progress->increment(1);
}

}  // namespace

void AdaptiveMeshFusionBase::runCoarseToFine() {
  TimingReport timing;
  const auto start = std::chrono::steady_clock::now();
  timing.lastLap = start;
  if (options.ctf_levels < -1) throw std::runtime_error("Bad parameters for levels, cannot be lower than -1.");
  if (onDevice() && options.cuda_devices.empty()) throw std::runtime_error("No CUDA devices available");
  run_progress = options.progress;
  if (run_progress) run_progress->setTotal(5);
  validateSceneBox(options.bbox_min, options.bbox_max);
  MeshIO::meshFileName(options.mesh_extraction_method);  // refuses an unknown method before the work
  if (!solver) throw std::runtime_error("The adaptive mesh fusion has no treetop solver");
  scene_min = options.bbox_min;
  scene_max = options.bbox_max;
  root_size = (scene_max - scene_min).maxCoeff();

  if (std::isnan(options.voxel_size))
    initializeSparse();
  else
    initializeDense(options.voxel_size);
  progressStep(run_progress);

  std::cout << "identifying treetop leaf nodes" << std::endl;
  {
    NodeFileReader<CompactNodeRecord> reader(nodes_path);
    treetops = identifyTreetops(reader, options.max_voxels_in_memory, [this] { checkCancel(); });
  }
  for (octree_treetop::NodeInfo& treetop : treetops) treetop.startLevel = treetopStartLevel(treetop, options.ctf_levels);

  progressStep(run_progress);
  std::cout << "treetop leaf nodes: " << treetops.size() << '\n';
  for (const octree_treetop::NodeInfo& treetop : treetops)
    std::cout << "treetop: " << treetop.key << " with count: " << treetop.nodeCount() << " [" << treetop.firstNode
              << ", " << treetop.endNode << ") min level: " << unsigned(treetop.key.level)
              << " start level: " << unsigned(treetop.startLevel) << " max level: " << unsigned(treetop.maxLevel)
              << '\n';
  std::cout.flush();
  reorderNodesByLevel(nodes_path, sorted_nodes_path, treetops);

  progressStep(run_progress);
  std::uint8_t maxLevel = 0;
  for (const octree_treetop::NodeInfo& treetop : treetops) maxLevel = std::max(maxLevel, treetop.maxLevel);
  timing.lap("Spawning, balancing, sorting");

  solver->setCancelCheck([this] { checkCancel(); });
  if (onDevice()) solver->selectDevice(options.cuda_devices.front());
  walkLevels(timing, maxLevel);

  if (run_progress) run_progress->increment(1);
  progressStep(run_progress);
  timing.total += double(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count() /
      1000000);
  timing.print("runCoarseToFine()", std::cout);
}

void AdaptiveMeshFusionBase::walkLevels(TimingReport& timing, std::uint8_t maxLevel) {
  for (unsigned level = 0; level <= maxLevel; ++level) {
    std::cout << "level: " << level << std::endl;
    for (const std::vector<int>& batch :
         packTreetopBatches(treetops, std::uint8_t(level), options.max_voxels_in_memory))
      processTreetopBatch(batch, std::uint8_t(level), timing, maxLevel);
    for (const bool boundary : {false, true})
      for (std::size_t t = 0; t < treetops.size(); ++t)
        std::rename(valueFilePath(true, boundary, t).c_str(), valueFilePath(false, boundary, t).c_str());
  }
}
