// The host road's memory per voxel. A dense octree over the unit cube at each given level, solved
// as one treetop by the product CPU treetop solver, once with a workspace without views (no
// rays) and once with laser rays (their votes are set aside as on any ray run). For each batch
// the peak resident memory is reset at beginBatch and read at endBatch, so the figure holds
// everything the batch holds at once: the loaded records, the rays' octree tracer, the set-aside
// ray votes, the connectivity and the TGV's extrapolated u and v. Prints one line per level and
// input: voxels, peak growth, bytes per voxel, and the layout's sum (record + u and v of the
// TGV's extrapolation + 11 floats of ray votes).
// Usage: korvenda_host_fusion_memory [LEVEL...]   (default: 6 7)
#include "nurvo/Workspace.h"
#include "nurvo/fusion/AdaptiveMeshFusion.h"
#include "nurvo/integration/CpuTreetopSolver.h"
#include "tests/nurvo/fusion/SphereWorkspace.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

// A /proc/self/status field in KiB.
long statusKiB(const std::string& field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  return -1;
}

void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Rays straight down onto the plane z = 0.5 over a 100 x 100 grid.
std::vector<Ray> gridRays() {
  std::vector<Ray> rays;
  for (int i = 0; i < 100; ++i)
    for (int j = 0; j < 100; ++j) {
      const float x = (float(i) + 0.5f) / 100.f, y = (float(j) + 0.5f) / 100.f;
      rays.push_back({{x, y, 0.99f}, {x, y, 0.5f}, 0.002f});
    }
  return rays;
}

class MeasuringSolver : public CpuTreetopSolver {
 public:
  void beginBatch() override {
    CpuTreetopSolver::beginBatch();
    resetPeak();
    baseKiB = statusKiB("VmRSS");
  }
  void addPart(const TGVPart& part, std::int32_t device, float rootSize, const Eigen::Vector3f& origin) override {
    voxels += part.voxels.size();
    CpuTreetopSolver::addPart(part, device, rootSize, origin);
  }
  void endBatch() override {
    growthKiB = std::max(growthKiB, statusKiB("VmHWM") - baseKiB);
    CpuTreetopSolver::endBatch();
  }
  std::size_t voxels = 0;
  long baseKiB = 0, growthKiB = 0;
};

// One dense run at `level`: the batch's peak growth in KiB and its voxels.
std::pair<long, std::size_t> measure(int level, bool rays) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("korvenda-host-memory-" + std::to_string(level));
  std::filesystem::create_directories(folder);
  auto solver = std::make_shared<MeasuringSolver>();
  {
    auto workspace = std::make_shared<Workspace>();
    workspace->imageFolder = workspace->workingFolder = folder.string();
    std::shared_ptr<MeshFusionInputSource> source = workspace;
    if (rays) source = std::make_shared<FakeRaySource>(gridRays());
    AdaptiveMeshFusion<OptimizationMethod::TGV, false> fusion(source, folder.string());
    AdaptiveMeshFusionOptions& o = fusion.options;
    o.bbox_min = Eigen::Vector3f::Zero();
    o.bbox_max = Eigen::Vector3f::Ones();
    o.voxel_size = std::ldexp(1.f, -level);
    o.max_voxels_in_memory = std::uint32_t(2u << (3 * level));  // one treetop
    o.ctf_levels = 0;
    o.iterations = 2;
    fusion.solver = solver;
    std::streambuf* out = std::cout.rdbuf(nullptr);  // the run's own lines
    fusion.runCoarseToFine();
    std::cout.rdbuf(out);
    std::cout.clear();
  }
  std::filesystem::remove_all(folder);
  return {solver->growthKiB, solver->voxels};
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> levels;
  for (int i = 1; i < argc; ++i) levels.push_back(std::stoi(argv[i]));
  if (levels.empty()) levels = {6, 7};
  const std::size_t layout = sizeof(AdaptiveVoxelData<VoxelDataTGV>) + sizeof(float) + sizeof(Eigen::Vector3f) +
                             11 * sizeof(float);
  std::cout << "| level | input | voxels | batch peak growth MiB | bytes per voxel | layout sum |\n"
               "|---|---|---|---|---|---|\n";
  for (const int level : levels)
    for (const bool rays : {false, true}) {
      const auto [kib, voxels] = measure(level, rays);
      std::cout << "| " << level << " | " << (rays ? "rays" : "views") << " | " << voxels << " | "
                << double(kib) / 1024.0 << " | " << double(kib) * 1024.0 / double(voxels) << " | " << layout << " |"
                << std::endl;
    }
  return 0;
}
