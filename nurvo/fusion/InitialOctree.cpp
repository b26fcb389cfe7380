// The fusion's initial octree: spawned (adaptive) or dense, then merged and balanced.
#include "nurvo/fusion/AdaptiveMeshFusion.h"

#include "nurvo/IOError.h"
#include "nurvo/RayInputSource.h"
#include "nurvo/Workspace.h"
#include "nurvo/fusion/NodeFile.h"
#include "nurvo/fusion/NodeMerge.h"
#include "nurvo/fusion/SourceViews.h"
#include "nurvo/fusion/TaskNodeFiles.h"
#include "nurvo/fusion/detail/ViewPipeline.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iomanip>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <string>

namespace {

void noProgress() {}

}  // namespace

void AdaptiveMeshFusionBase::addViewSpawnTask(const std::vector<WorkspaceViewTask>& batch, SpawnTasks& tasks,
                                              std::vector<std::string>& descriptions) const {
  std::vector<SpawnTaskView> views;
  std::string description = "view source, view id / workspace index: ";
  for (std::size_t k = 0; k < batch.size(); ++k) {
    const WorkspaceViewTask& entry = batch[k];
    views.emplace_back(entry.workspace.get(), entry.viewId, options.geometric_maps != 0,
                       options.filtered_spawning != 0);
    if (k > 0) description += ", ";
    description += std::to_string(entry.viewId) + "/" + std::to_string(entry.sourceIndex);
  }
  tasks.push_back(std::make_unique<SpawnTaskMultiView>(std::move(views)));
  descriptions.push_back(std::move(description));
}

void AdaptiveMeshFusionBase::collectSpawnTasks(SpawnTasks& tasks, std::vector<std::string>& descriptions,
                                               std::uint64_t rayPart) const {
  if (rayPart == 0) throw std::invalid_argument("collectSpawnTasks: a ray part needs at least one ray");
  std::vector<WorkspaceViewTask> batch;
  for (const WorkspaceViewTask& entry : view_sources) {
    const Workspace::ViewInfo& info = entry.workspace->views[std::size_t(entry.viewId)];
    if (boxOutsideFrustum(viewFrustum(info), scene_min, scene_max)) continue;
    batch.push_back(entry);
    if (batch.size() == 3) {
      addViewSpawnTask(batch, tasks, descriptions);
      batch.clear();
    }
  }
  if (!batch.empty()) addViewSpawnTask(batch, tasks, descriptions);

  for (std::size_t i = 0; i < ray_sources.size(); ++i) {
    const RayInputSource* source = ray_sources[i].get();
    const std::uint64_t n = source->rayCount();
    if (n == 0) continue;
    const std::uint64_t parts = (n + rayPart - 1) / rayPart;
    for (std::uint64_t j = 0; j < parts; ++j) {
      const std::uint64_t first = j * rayPart;
      const std::uint64_t end = std::min(n, first + rayPart);
      tasks.push_back(std::make_unique<SpawnTaskRays>(source, first, end));
      descriptions.push_back("ray source index " + std::to_string(i) + ", ray part " + std::to_string(j + 1) + "/" +
                             std::to_string(parts));
    }
  }
}

void AdaptiveMeshFusionBase::initializeSparse(std::uint64_t rayPart, std::uint64_t chunkLimit) {
  SpawnTasks tasks;
  std::vector<std::string> descriptions;
  collectSpawnTasks(tasks, descriptions, rayPart);

  std::mutex mutex;
  std::vector<std::string> written;
  if (!tasks.empty()) {
    const TaskNodeFileJob job{this, &tasks, &descriptions, &mutex, &written};
    tbb::task_arena arena(8, 1, tbb::task_arena::priority::normal);
    tbb::task_group_context context;
    arena.execute([&] {
      tbb::parallel_for(
          tbb::blocked_range<std::size_t>(0, tasks.size(), 1),
          [&job](const tbb::blocked_range<std::size_t>& range) { writeTaskNodeFile(job, range.begin(), range.end()); },
          tbb::auto_partitioner(), context);
    });
    arena.terminate();
  }

  const std::string merged = nodes_path + "_tmp.bin";
  mergeNodeFiles<FullNodeRecord>(written, merged, noProgress);
  balanceMergedNodes(merged, nodes_path, true, chunkLimit);
  checkCancel();
}

void AdaptiveMeshFusionBase::initializeDense(float voxelSize, std::uint64_t sliceLimit, std::uint64_t chunkLimit) {
  const float s = voxelSize;
  if (!std::isfinite(s) || !(s > 0.f))
    throw std::runtime_error("Dense initialisation: voxel size " + std::to_string(s) +
                             " is not a finite positive length");
  std::int32_t counts[3];
  for (int a = 0; a < 3; ++a) {
    const float n = std::ceil((scene_max[a] - scene_min[a]) / s);
    if (!(n >= 0.f) || n > 2147483647.f)
      throw std::runtime_error("Dense initialisation: voxel size " + std::to_string(s) +
                               " gives too many cells for the scene box (more than 2^31 - 1 along an axis)");
    counts[a] = static_cast<std::int32_t>(n);
  }
  const std::int32_t widest = std::max({counts[0], counts[1], counts[2], 1});
  const std::uint8_t level = static_cast<std::uint8_t>(std::ceil(std::log2(float(widest))));
  const std::uint64_t total = std::uint64_t(counts[0]) * std::uint64_t(counts[1]) * std::uint64_t(counts[2]);

  const int width = int(std::to_string(std::max({counts[0], counts[1], counts[2]})).size());
  std::cout << "voxels: " << '\n';
  for (const std::int32_t n : counts) std::cout << std::setw(width) << n << '\n';
  std::cout << "level: " << unsigned(level) << '\n'
            << "total voxels: " << total << '\n'
            << "expected files: " << std::ceil(float(total) / float(sliceLimit)) << std::endl;

  const float side = static_cast<float>(std::ldexp(1.0, level) * double(s));
  scene_max = scene_min + Eigen::Vector3f::Constant(side);
  root_size = side;

  std::vector<std::string> denseFiles;
  std::vector<std::pair<MortonCode, ScaleData>> nodes;
  nodes.reserve(std::size_t(std::min<std::uint64_t>(total, sliceLimit)));
  const ScaleData value{s * 0.5f, 1};
  for (std::int32_t z = 0; z < counts[2]; ++z)
    for (std::int32_t y = 0; y < counts[1]; ++y)
      for (std::int32_t x = 0; x < counts[0]; ++x) {
        nodes.emplace_back(MortonCode::fromCoordinates(std::uint32_t(x), std::uint32_t(y), std::uint32_t(z), level),
                           value);
        if (nodes.size() >= sliceLimit) {
          checkCancel();
          flushDenseNodes(working_folder, denseFiles, nodes);
          checkCancel();
        }
      }
  if (!nodes.empty()) flushDenseNodes(working_folder, denseFiles, nodes);

  const std::string merged = nodes_path + "_tmp.bin";
  mergeNodeFiles<FullNodeRecord>(denseFiles, merged, noProgress);
  balanceMergedNodes(merged, nodes_path, false, chunkLimit);
  checkCancel();
}

void AdaptiveMeshFusionBase::balanceMergedNodes(const std::string& inputPath, const std::string& outputPath,
                                                bool dropUnderSampled, std::uint64_t chunkLimit) {
  if (chunkLimit == 0) throw std::invalid_argument("balanceMergedNodes: a chunk needs room for one node");
  std::vector<std::string> chunkFiles;
  {
    NodeFileReader<FullNodeRecord> input(inputPath);
    FullNodeRecord record;
    bool more = input.next(record);
    while (more) {
      SpawnOctree chunk;
      chunk.nodes.reserve(std::size_t(chunkLimit));
      std::uint64_t taken = 0;
      while (more && chunk.nodes.size() < chunkLimit) {
        if (!dropUnderSampled || record.value.count >= options.min_samples_per_voxel) {
          chunk.nodes.emplace_back(record.key, record.value);
          ++taken;
        }
        more = input.next(record);
      }
      checkCancel();
      chunk.balanceParallel(options.balancing_mode, false, false, 8);
      checkCancel();
      const std::size_t k = chunkFiles.size();
      std::cout << "balanced octree [" << k << "]: " << taken << " -> " << chunk.nodes.size() << std::endl;
      const std::string path = working_folder + "/nodes_merged_sparse_balanced_" + std::to_string(k) + ".bin";
      NodeFileWriter<FullNodeRecord> out(path);
      for (const auto& node : chunk.nodes) out.put(FullNodeRecord(node.first, node.second));
      if (!out.finish()) throw nurvo::IOError("Could not write nodes to file");
      chunkFiles.push_back(path);
      checkCancel();
    }
  }
  std::remove(inputPath.c_str());
  mergeNodeFiles<CompactNodeRecord>(chunkFiles, outputPath, noProgress);
}
