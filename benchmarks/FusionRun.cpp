// The whole adaptive mesh fusion on the 18-view synthetic flight: spawning, treetops, the
// coarse-to-fine walk and the merged export, on the host: "tgv" is the product's CPU treetop
// solver (votes, bins, CPU TGV per part); "field" writes the terrain's clamped signed distance
// (the run's own cost without the integration). Prints the
// run's timing report (to standard error, with the library's lines), then one line: stage
// times, treetops, triangles, the mesh's distance to the true terrain and peak RSS.
// Usage: korvenda_fusion_run FOLDER WIDTH THREADS BUDGET tgv|field [ITERATIONS]
#include "FlightScene.h"
#include "nurvo/fusion/AdaptiveMeshFusion.h"
#include "nurvo/fusion/MeshIO.h"
#include "nurvo/fusion/TreetopSolver.h"
#include "nurvo/integration/CpuTreetopSolver.h"

#include <tbb/global_control.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <sstream>

namespace {

using namespace flightScene;

// "field": writes the terrain's clamped signed distance into every part (no integration).
class FieldSolver : public TreetopSolver {
 public:
  void selectDevice(std::int32_t) override {}
  void beginBatch() override { mParts.clear(); }
  void addPart(const TGVPart& part, std::int32_t, float rootSize, const Eigen::Vector3f& origin) override {
    mParts.push_back(const_cast<TGVPart*>(&part));  // the batch keeps its parts in place
    mRoot = rootSize;
    mOrigin = origin;
  }
  void createIntegration(const AdaptiveMeshFusionOptions&) override {}
  void integrateView(const SrcView&, const std::vector<std::uint32_t>&) override {}
  void uploadRayVotes(std::size_t, const TGVPart&) override {}
  void mergeRayVotes(bool, double) override {}
  void applyWeightsToBins() override {}
  void uploadNeighbors(std::size_t, const TGVPart&) override {}
  void initialize(const std::vector<int>&) override {}
  void uploadValues(std::size_t, const TGVPart&) override {}
  void optimize() override {
    for (TGVPart* part : mParts)
      for (std::size_t v = 0; v < part->setASize; ++v) {
        const Eigen::Vector3f c = part->voxels[v].key.cellCenter() * mRoot + mOrigin;
        part->voxels[v].value = std::clamp((c.z() - terrain(c.x(), c.y())) / band, -1.f, 1.f);
      }
  }
  void download(std::size_t, TGVPart&) override {}
  void endBatch() override { mParts.clear(); }

  float band = 1.f;

 private:
  std::vector<TGVPart*> mParts;
  float mRoot = 1.f;
  Eigen::Vector3f mOrigin = Eigen::Vector3f::Zero();
};

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: %s FOLDER WIDTH THREADS BUDGET tgv|field [ITERATIONS]\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  const int width = std::atoi(argv[2]);
  const int threads = std::atoi(argv[3]);
  const std::uint32_t budget = std::uint32_t(std::atol(argv[4]));
  const bool analytic = std::string(argv[5]) == "field";
  const std::uint64_t iterations = argc > 6 ? std::uint64_t(std::atol(argv[6])) : 100;
  tbb::global_control limit(tbb::global_control::max_allowed_parallelism, std::size_t(threads));
  std::filesystem::create_directories(folder);
  auto ws = std::make_shared<Workspace>(makeFlight(folder, 18, width));
  for (int v = 0; v < 18; ++v) writeMaps(*ws, v);

  const std::string work = folder + "/fusion";
  std::filesystem::remove_all(work);
  std::filesystem::create_directories(work);
  AdaptiveMeshFusion<OptimizationMethod::TGV, true> fusion(std::shared_ptr<MeshFusionInputSource>(ws), work);
  fusion.options.cuda_devices = {0};
  fusion.options.bbox_min = Eigen::Vector3f(-60, -50, -10);
  fusion.options.bbox_max = Eigen::Vector3f(210, 130, 10);
  fusion.options.max_voxels_in_memory = budget;
  fusion.options.iterations = iterations;
  auto field = std::make_shared<FieldSolver>();
  if (analytic)
    fusion.solver = field;
  else
    fusion.solver = std::make_shared<CpuTreetopSolver>();

  std::ostringstream library;
  std::streambuf* out = std::cout.rdbuf(library.rdbuf());
  auto start = std::chrono::steady_clock::now();
  // The band of the analytic field needs the finest edge: the solver reads it at the first batch.
  field->band = 2.f * 270.f / 512.f;
  fusion.runCoarseToFine();
  const double walkS = seconds(start);
  start = std::chrono::steady_clock::now();
  const std::string path = fusion.exportMergedMesh();
  const double exportS = seconds(start);
  std::cout.rdbuf(out);
  const std::string log = library.str();
  const auto report = log.find("runCoarseToFine()");
  if (report != std::string::npos) std::cerr << log.substr(report, log.find("exporting treetop", report) - report);

  // The mesh against the true terrain, over the flight's footprint.
  std::uint8_t deepest = 0;
  for (const auto& t : fusion.treetops) deepest = std::max(deepest, t.maxLevel);
  const double finest = double(fusion.root_size) / std::ldexp(1.0, deepest);
  std::ifstream in(path, std::ios::binary);
  std::string line;
  std::size_t vertices = 0, faces = 0;
  while (std::getline(in, line) && line != "end_header") {
    if (line.rfind("element vertex ", 0) == 0) vertices = std::stoul(line.substr(15));
    if (line.rfind("element face ", 0) == 0) faces = std::stoul(line.substr(13));
  }
  double sum = 0, worst = 0;
  std::size_t counted = 0, within = 0;
  for (std::size_t v = 0; v < vertices; ++v) {
    float p[3];
    in.read(reinterpret_cast<char*>(p), 12);
    if (p[0] < 0 || p[0] > 150 || p[1] < 0 || p[1] > 80) continue;
    const double d = std::abs(double(p[2]) - double(terrain(p[0], p[1])));
    sum += d;
    worst = std::max(worst, d);
    within += d <= 0.5 * finest;
    ++counted;
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf(
      "solver %s width %d threads %d budget %u treetops %zu walk_s %.2f export_s %.2f triangles %zu finest_m %.3f "
      "mean_dist_m %.4f max_dist_m %.3f within_half_voxel %.1f%% peak_MiB %.0f budget_MiB %.0f\n",
      analytic ? "field" : "tgv", width, threads, budget, fusion.treetops.size(), walkS, exportS, faces, finest,
      counted ? sum / double(counted) : 0.0, worst, counted ? 100.0 * double(within) / double(counted) : 0.0,
      usage.ru_maxrss / 1024.0, double(AdaptiveMeshFusionBase::memoryForVoxels(budget)) / 1048576.0);
  std::filesystem::remove_all(work);
  return 0;
}
