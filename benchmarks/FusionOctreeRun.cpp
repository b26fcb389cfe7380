// The fusion's initial octree on an 18-view nadir flight over a synthetic terrain whose depth,
// mask and normal maps are ray-cast here: spawning, k-way merge, chunked balancing and treetops,
// each timed, with node counts and peak RSS on one line. "scene" writes the maps and a cameras
// file (for the peer script) and exits.
// Usage: korvenda_fusion_octree_run FOLDER scene|run WIDTH THREADS [VIEWS]
#include "FlightScene.h"
#include "nurvo/Workspace.h"
#include "nurvo/fusion/AdaptiveMeshFusion.h"
#include "nurvo/fusion/NodeMerge.h"
#include "nurvo/fusion/TaskNodeFiles.h"
#include "nurvo/fusion/Treetops.h"

#include <Eigen/LU>

#include <tbb/blocked_range.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>

namespace {

using namespace flightScene;

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

std::uint64_t fileBytes(const std::vector<std::string>& files) {
  std::uint64_t bytes = 0;
  for (const std::string& f : files) bytes += std::filesystem::file_size(f);
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s FOLDER scene|run WIDTH THREADS [VIEWS]\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  const std::string mode = argv[2];
  const int width = std::atoi(argv[3]);
  const int threads = std::atoi(argv[4]);
  const int views = argc > 5 ? std::atoi(argv[5]) : 18;
  tbb::global_control limit(tbb::global_control::max_allowed_parallelism, std::size_t(threads));
  std::filesystem::create_directories(folder);
  auto ws = std::make_shared<Workspace>(makeFlight(folder, views, width));
  const Eigen::Vector3f sceneMin(-60, -50, -10), sceneMax(210, 130, 10);

  if (mode == "scene") {
    for (int v = 0; v < views; ++v) writeMaps(*ws, v);
    std::ofstream cams(folder + "/cameras.txt");
    cams << sceneMin.transpose() << ' ' << sceneMax.transpose() << '\n';
    for (int v = 0; v < views; ++v) {
      const Workspace::ViewInfo& info = ws->views[std::size_t(v)];
      cams << ws->depthMapPath(v, false) << ' ' << info.width << ' ' << info.height << ' ' << info.K(0, 0) << ' '
           << info.K(1, 1) << ' ' << info.K(0, 2) << ' ' << info.K(1, 2);
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) cams << ' ' << info.R(r, c);
      cams << ' ' << info.C.transpose() << '\n';
    }
    return 0;
  }

  const std::string work = folder + "/octree";
  std::filesystem::remove_all(work);
  std::filesystem::create_directories(work);
  AdaptiveMeshFusion<OptimizationMethod::TGV, true> fusion(std::shared_ptr<MeshFusionInputSource>(ws), work);
  fusion.scene_min = sceneMin;
  fusion.scene_max = sceneMax;
  fusion.root_size = (sceneMax - sceneMin).maxCoeff();

  // The library's own lines go to standard error.
  std::streambuf* out = std::cout.rdbuf(std::cerr.rdbuf());
  auto start = std::chrono::steady_clock::now();
  AdaptiveMeshFusion<OptimizationMethod::TGV, true>::SpawnTasks tasks;
  std::vector<std::string> descriptions, written;
  fusion.collectSpawnTasks(tasks, descriptions);
  std::mutex mutex;
  const TaskNodeFileJob job{&fusion, &tasks, &descriptions, &mutex, &written};
  tbb::task_arena arena(8, 1);
  arena.execute([&] {
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, tasks.size(), 1),
                      [&](const tbb::blocked_range<std::size_t>& r) { writeTaskNodeFile(job, r.begin(), r.end()); });
  });
  const double spawnS = seconds(start);
  const std::uint64_t spawnedBytes = fileBytes(written);

  start = std::chrono::steady_clock::now();
  const std::string merged = fusion.nodes_path + "_tmp.bin";
  mergeNodeFiles<FullNodeRecord>(written, merged, [] {});
  const double mergeS = seconds(start);
  const std::uint64_t mergedNodes = std::filesystem::file_size(merged) / FullNodeRecord::recordSize;

  start = std::chrono::steady_clock::now();
  fusion.balanceMergedNodes(merged, fusion.nodes_path, true);
  const double balanceS = seconds(start);
  const std::uint64_t balancedNodes = std::filesystem::file_size(fusion.nodes_path) / CompactNodeRecord::recordSize;

  start = std::chrono::steady_clock::now();
  NodeFileReader<CompactNodeRecord> reader(fusion.nodes_path);
  const auto treetops = identifyTreetops(reader, fusion.options.max_voxels_in_memory, [] {});
  const double treetopS = seconds(start);
  std::cout.rdbuf(out);

  int deepest = 0;
  {
    NodeFileReader<CompactNodeRecord> scan(fusion.nodes_path);
    CompactNodeRecord r;
    while (scan.next(r)) deepest = std::max<int>(deepest, r.key.level);
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf(
      "width %d threads %d views %d spawn_s %.3f merge_s %.3f merge_MBps %.0f balance_s %.3f treetops_s %.3f "
      "spawned %llu merged %llu balanced %llu treetops %zu finest_m %.4f peak_MiB %.0f\n",
      width, threads, views, spawnS, mergeS, double(spawnedBytes) / 1e6 / std::max(mergeS, 1e-9), balanceS, treetopS,
      static_cast<unsigned long long>(spawnedBytes / FullNodeRecord::recordSize),
      static_cast<unsigned long long>(mergedNodes), static_cast<unsigned long long>(balancedNodes), treetops.size(),
      double(fusion.root_size) / std::ldexp(1.0, deepest), usage.ru_maxrss / 1024.0);
  std::filesystem::remove_all(work);
  return 0;
}
