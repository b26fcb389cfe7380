#include "nurvo/AbstractProgress.h"
#include "nurvo/RayInputSource.h"
#include "nurvo/fusion/AdaptiveMeshFusion.h"
#include "nurvo/fusion/AdaptiveOctreeRaytracer.h"
#include "nurvo/fusion/RayVotes.h"
#include "nurvo/fusion/TreetopSolver.h"

#include "core/TimingReport.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_group.h>

#include <cmath>
#include <exception>
#include <iostream>
#include <stdexcept>
#include <thread>

void AdaptiveMeshFusionBase::integrateRaysAsync(std::vector<TGVPart>& parts) {
  if (ray_sources.empty()) return;
  if (parts.empty()) throw std::runtime_error("integrateRaysAsync: no octrees to integrate into");
  using Raytracer = AdaptiveOctreeRaytracer<AdaptiveVoxelData<VoxelDataTGV>>;
  std::vector<std::unique_ptr<Raytracer>> raytracers(parts.size());
  const RayVoteFactors factors = RayVoteFactors::from(options);
  {
    tbb::task_group_context context;
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, parts.size(), 1),
        [&](const tbb::blocked_range<std::size_t>& r) {
          for (std::size_t j = r.begin(); j != r.end(); ++j)
            raytracers[j] = std::make_unique<Raytracer>(parts[j], scene_min, root_size);
        },
        tbb::auto_partitioner(), context);
  }
  for (const std::shared_ptr<RayInputSource>& source : ray_sources) {
    tbb::task_group_context context;
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, parts.size(), 1),
        [&](const tbb::blocked_range<std::size_t>& r) {
          for (std::size_t j = r.begin(); j != r.end(); ++j) {
            accumulateRayVotesIntoOctree<VoxelDataTGV>(parts[j], *source, *raytracers[j], root_size, scene_min,
                                                       factors);
            checkCancel();
          }
        },
        tbb::auto_partitioner(), context);
  }
}

void AdaptiveMeshFusionBase::processTreetopBatch(const std::vector<int>& indices, std::uint8_t level,
                                                 TimingReport& timing, std::uint8_t maxLevel) {
  if (!solver) throw std::runtime_error("The adaptive mesh fusion has no treetop solver");
  std::cout << "processing treetops: ";
  for (const int t : indices) std::cout << t << ", ";
  std::cout << std::endl;

  solver->beginBatch();
  std::vector<TGVPart> parts;
  parts.reserve(indices.size());  // the solver may keep the parts' addresses for the batch
  std::vector<Eigen::Vector3f> mins, maxs;
  for (const int t : indices) {
    const MortonCode& key = treetops.at(std::size_t(t)).key;
    const float cell = root_size / std::ldexp(1.f, key.level);
    const Eigen::Vector3f centre = key.cellCenter() * root_size + scene_min;
    mins.push_back(centre - Eigen::Vector3f::Constant(cell / 2.f));
    maxs.push_back(centre + Eigen::Vector3f::Constant(cell / 2.f));
    parts.push_back(loadPart(t, level, 2, false, false));
    solver->addPart(parts.back(), onDevice() ? options.cuda_devices.front() : -1, root_size, scene_min);
    checkCancel();
  }
  timing.lap("load part");

  solver->createIntegration(options);
  std::exception_ptr rayError;
  std::thread rays;
  const auto joinRays = [&rays, &rayError] {
    if (rays.joinable()) rays.join();
    if (rayError) std::rethrow_exception(rayError);
  };
  const auto uploadRayVotes = [&] {
    for (std::size_t i = 0; i < parts.size(); ++i) solver->uploadRayVotes(i, parts[i]);
  };
  if (!ray_sources.empty()) {
    for (TGVPart& part : parts) initializeRayVoteBuffer(part);
    rays = std::thread([this, &parts, &rayError] {
      try {
        integrateRaysAsync(parts);
      } catch (...) {
        rayError = std::current_exception();
      }
    });
    // On the host the views vote into the same NodeData: the rays finish and are set aside first.
    if (!onDevice()) {
      joinRays();
      uploadRayVotes();
    }
  }
  try {
    TreetopSolver& device = *solver;
    integrateViewsAsync(
        [&device](const SrcView& view, const std::vector<std::uint32_t>& visible) { device.integrateView(view, visible); },
        mins, maxs);
  } catch (...) {
    if (rays.joinable()) rays.join();
    throw;
  }

  if (!ray_sources.empty()) {
    if (onDevice()) {
      joinRays();
      uploadRayVotes();
    }
    solver->mergeRayVotes(options.ignore_view_votes_where_rays != 0, options.ray_vote_multiplier);
  }
  solver->applyWeightsToBins();

  std::vector<int> fresh, continued;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const octree_treetop::NodeInfo& treetop = treetops[std::size_t(indices[i])];
    std::cout << "processing treetop (" << indices[i] << "/" << treetops.size() << " && " << unsigned(level) << "/"
              << unsigned(maxLevel) << "): " << treetop.key
              << " with count: " << treetop.levelCellCounts.at(std::size_t(treetop.maxLevel - level)) << " ["
              << treetop.firstNode << ", " << treetop.endNode << ") min level: " << unsigned(treetop.key.level)
              << " max level: " << unsigned(treetop.maxLevel) << std::endl;
    parts[i].calculateConnectivityParallel();
    solver->uploadNeighbors(i, parts[i]);
    (level == treetop.startLevel ? fresh : continued).push_back(int(i));
    checkCancel();
  }
  solver->initialize(fresh);
  for (const int i : continued) solver->uploadValues(std::size_t(i), parts[std::size_t(i)]);
  checkCancel();
  timing.lap("integrate + initialize");

  solver->optimize();
  for (std::size_t i = 0; i < parts.size(); ++i) solver->download(i, parts[i]);
  timing.lap("optimize");
  checkCancel();

  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::size_t t = std::size_t(indices[i]);
    writeValueFiles(parts[i], valueFilePath(true, false, t), valueFilePath(true, true, t));
    timing.lap("store to files");
    checkCancel();
  }
  solver->endBatch();
}
