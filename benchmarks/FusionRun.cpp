// The whole adaptive mesh fusion on the 18-view synthetic flight: spawning, treetops, the
// coarse-to-fine walk and the merged export, through a host treetop solver (bench code only):
// "tgv" votes the depth maps into each part and runs the CPU TGV over it; "field" writes the
// terrain's clamped signed distance (the run's own cost without the integration). Prints the
// run's timing report (to standard error, with the library's lines), then one line: stage
// times, treetops, triangles, the mesh's distance to the true terrain and peak RSS.
// Usage: korvenda_fusion_run FOLDER WIDTH THREADS BUDGET tgv|field [ITERATIONS]
#include "FlightScene.h"
#include "nurvo/fusion/AdaptiveMeshFusion.h"
#include "nurvo/fusion/DepthSampler.h"
#include "nurvo/fusion/MeshIO.h"
#include "nurvo/fusion/TreetopSolver.h"
#include "nurvo/integration/AdaptiveRangeImageIntegrationTGV.h"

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

// The host side of a batch: votes of each view into the listed parts, bins, the TGV per part.
class HostTgvSolver : public TreetopSolver {
 public:
  explicit HostTgvSolver(bool analytic) : mAnalytic(analytic) {}
  void selectDevice(std::int32_t) override {}
  void beginBatch() override { mParts.clear(); }
  void addPart(const TGVPart& part, std::int32_t, float rootSize, const Eigen::Vector3f& origin) override {
    mParts.push_back(const_cast<TGVPart*>(&part));  // the batch keeps its parts in place
    mRoot = rootSize;
    mOrigin = origin;
    if (!mAnalytic) initializeVotes(*mParts.back());
  }
  void createIntegration(const AdaptiveMeshFusionOptions& options) override {
    mFusion = options;
    mOptions.iterations = options.iterations;
    mOptions.near_surface_width_factor = options.near_surface_width_factor;
    mOptions.occlusion_width_factor = options.occlusion_width_factor;
    mOptions.empty_space_weight = options.empty_space_weight;
  }
  void integrateView(const SrcView& view, const std::vector<std::uint32_t>& positions) override {
    if (mAnalytic) return;
    const DepthSamplerGauss sampler(view);
    for (const std::uint32_t i : positions)
      AdaptiveRangeImageIntegration::integrate<VoxelDataTGV>(*mParts[i], view, sampler, mOptions, mRoot, mOrigin);
  }
  void uploadRayVotes(std::size_t, const TGVPart&) override {}
  void mergeRayVotes(bool, double) override {}
  void applyWeightsToBins() override {
    if (mAnalytic) return;
    for (TGVPart* part : mParts) AdaptiveRangeImageIntegration::applyWeightsToBins<VoxelDataTGV>(*part, mOptions);
  }
  void uploadNeighbors(std::size_t, const TGVPart&) override {}
  void initialize(const std::vector<int>& fresh) override { mFresh = fresh; }
  void uploadValues(std::size_t, const TGVPart&) override {}
  void optimize() override {
    for (std::size_t i = 0; i < mParts.size(); ++i) {
      TGVPart& part = *mParts[i];
      if (mAnalytic) {
        for (std::size_t v = 0; v < part.setASize; ++v) {
          const Eigen::Vector3f c = part.voxels[v].key.cellCenter() * mRoot + mOrigin;
          part.voxels[v].value = std::clamp((c.z() - terrain(c.x(), c.y())) / band, -1.f, 1.f);
        }
        continue;
      }
      AdaptiveRangeImageIntegrationTGV tgv(mOrigin, part, mRoot);
      tgv.options = mOptions;
      tgv.tau = mFusion.tgv_tau;
      tgv.sigma = mFusion.tgv_sigma;
      tgv.lambda = mFusion.tgv_regularization;
      tgv.alpha1 = mFusion.tgv_alpha1;
      tgv.alpha0 = mFusion.tgv_alpha0;
      tgv.step_size_method = mFusion.tgv_step_size_method;
      if (std::find(mFresh.begin(), mFresh.end(), int(i)) != mFresh.end()) tgv.initialize();
      tgv.optimize([] {}, 0);
    }
  }
  void download(std::size_t, TGVPart&) override {}
  void endBatch() override { mParts.clear(); }

  float band = 1.f;

 private:
  static void initializeVotes(TGVPart& part) {
    for (std::size_t v = 0; v < part.setASize; ++v) part.voxels[v].nodeData() = NodeData{};
  }
  bool mAnalytic;
  std::vector<TGVPart*> mParts;
  std::vector<int> mFresh;
  float mRoot = 1.f;
  Eigen::Vector3f mOrigin = Eigen::Vector3f::Zero();
  AdaptiveMeshFusionOptions mFusion;
  AdaptiveRangeImageIntegration::Options mOptions;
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
  auto solver = std::make_shared<HostTgvSolver>(analytic);
  fusion.solver = solver;

  std::ostringstream library;
  std::streambuf* out = std::cout.rdbuf(library.rdbuf());
  auto start = std::chrono::steady_clock::now();
  // The band of the analytic field needs the finest edge: the solver reads it at the first batch.
  solver->band = 2.f * 270.f / 512.f;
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
