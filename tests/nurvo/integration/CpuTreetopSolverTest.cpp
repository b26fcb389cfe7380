// The host road of the fusion run: exact depth maps of the unit sphere voted into the loaded
// parts, bins, the CPU TGV per part, and the merged mesh against the truth.
#include "nurvo/integration/CpuTreetopSolver.h"
#include "tests/common/TestHelpers.h"
#include "tests/nurvo/fusion/AnalyticOctree.h"
#include "tests/nurvo/fusion/FusionRunFixture.h"
#include "tests/nurvo/fusion/SphereWorkspace.h"

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

using namespace fusionRun;

// The sphere from the ring of the shared fixture and from two rings of eight views above and
// below, so that every voxel of the scene box is seen by some view.
std::shared_ptr<Workspace> coveredSphere(const std::string& folder) {
  auto workspace = sphereScene::makeSphereWorkspace(folder, 24);
  for (const float z : {3.f, -3.f})
    for (int k = 0; k < 8; ++k) {
      const float a = 2.f * float(M_PI) * (float(k) + 0.5f) / 8.f;
      const int index = int(workspace->views.size());
      workspace->views.push_back(
          sphereScene::viewLookingAt({3.f * std::cos(a), 3.f * std::sin(a), z}, Eigen::Vector3f::Zero(), index));
      workspace->refViews.push_back(index);
      sphereScene::writeSphereMaps(*workspace, index);
    }
  return workspace;
}

struct CpuRun {
  korvenda::test::TempDir views, work;
  std::shared_ptr<CpuTreetopSolver> solver = std::make_shared<CpuTreetopSolver>();
  std::unique_ptr<AdaptiveMeshFusion<OptimizationMethod::TGV, false>> fusion;

  explicit CpuRun(const std::function<void(AdaptiveMeshFusionOptions&)>& tune = nullptr) {
    auto workspace = coveredSphere(views.path().toStdString());
    fusion = std::make_unique<AdaptiveMeshFusion<OptimizationMethod::TGV, false>>(workspace, work.path().toStdString());
    AdaptiveMeshFusionOptions& o = fusion->options;  // no device listed: the host road needs none
    o.bbox_min = Eigen::Vector3f::Constant(-1.5f);
    o.bbox_max = Eigen::Vector3f::Constant(1.5f);
    o.max_voxels_in_memory = 3000;
    o.ctf_levels = 2;
    o.level_offset = -1.0;
    o.iterations = 150;
    if (tune) tune(o);
    fusion->solver = solver;
  }
  float finestEdge() const {
    std::uint8_t maxLevel = 0;
    for (const auto& t : fusion->treetops) maxLevel = std::max(maxLevel, t.maxLevel);
    return fusion->root_size / std::ldexp(1.f, maxLevel);
  }
  MeshIO::Mesh run() {
    testing::internal::CaptureStdout();
    fusion->runCoarseToFine();
    const std::string path = fusion->exportMergedMesh();
    testing::internal::GetCapturedStdout();
    return readFusedPly(path);
  }
};

// The vertices' distances to the unit sphere, ascending.
std::vector<double> radiusErrors(const MeshIO::Mesh& m) {
  std::vector<double> e;
  for (std::size_t v = 0; v < m.vertices.size(); ++v) e.push_back(std::abs(analytic::vertex(m, std::int32_t(v)).norm() - 1.0));
  std::sort(e.begin(), e.end());
  return e;
}

// Every sampler the options can choose gives the sphere. The maps are 32 x 24 pixels, one pixel
// about three finest voxels: most vertices lie within half a voxel, while the occlusion band of
// the 24 ring views outvotes the 8 views below and lifts the south pole by up to four voxels.
// Nearest-pixel sampling leaves small stray pieces on such coarse maps, so only the gauss and
// pyramid samplers are held to a closed mesh.
TEST(CpuTreetopSolverTest, SphereFromExactMapsWithEverySampler) {
  struct Case {
    const char* name;
    std::uint8_t nearest, mipmaps;
    bool closed;
    double median, p90;  // in finest voxels
  };
  for (const Case& c : {Case{"gauss", 0, 0, true, 0.15, 0.5}, Case{"pyramid", 0, 1, true, 0.15, 0.5},
                        Case{"nearest", 1, 0, false, 0.3, 0.7}}) {
    SCOPED_TRACE(c.name);
    CpuRun run([&](AdaptiveMeshFusionOptions& o) {
      o.nearest_neighbour_sampling = c.nearest;
      o.mipmaps = c.mipmaps;
      o.mesh_extraction_method = 2;
    });
    const MeshIO::Mesh mesh = run.run();
    ASSERT_GE(run.fusion->treetops.size(), 4u);
    ASSERT_GT(mesh.faces.size(), 10000u);
    const double finest = run.finestEdge();
    const std::vector<double> e = radiusErrors(mesh);
    EXPECT_LE(e[e.size() / 2], c.median * finest);
    EXPECT_LE(e[e.size() * 9 / 10], c.p90 * finest);
    if (!c.closed) continue;
    std::size_t open = 0;
    for (const auto& [edge, uses] : analytic::edgeUse(mesh)) open += uses != 2;
    EXPECT_EQ(open, 0u);
    EXPECT_EQ(analytic::eulerCharacteristic(mesh), 2);
    EXPECT_LE(e.back(), 5.0 * finest);
  }
}

// Without the early stop the solved values do not depend on the thread count.
TEST(CpuTreetopSolverTest, ValuesAreThreadIndependentWithoutEarlyStop) {
  auto once = [](std::size_t threads) {
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    CpuRun run([](AdaptiveMeshFusionOptions& o) {
      o.tgv_tolerance = 0;
      o.iterations = 40;
    });
    return run.run();
  };
  const MeshIO::Mesh one = once(1), eight = once(8);
  ASSERT_EQ(one.vertices.size(), eight.vertices.size());
  ASSERT_EQ(one.faces.size(), eight.faces.size());
  EXPECT_TRUE(analytic::triangleSet(one) == analytic::triangleSet(eight));
}

// The run's stop check reaches the TGV iterations: a stop raised there ends the walk as a stop.
class StoppingSolver : public CpuTreetopSolver {
 public:
  void setCancelCheck(std::function<void()> check) override {
    CpuTreetopSolver::setCancelCheck([this, check] {
      check();
      if (++calls == 3) throw std::runtime_error("stopped");
    });
  }
  int calls = 0;
};

TEST(CpuTreetopSolverTest, StopDuringOptimizeEndsTheRun) {
  CpuRun run;
  auto solver = std::make_shared<StoppingSolver>();
  run.fusion->solver = solver;
  testing::internal::CaptureStdout();
  EXPECT_EQ(message([&] { run.fusion->runCoarseToFine(); }), "stopped");
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(solver->calls, 3);
}

TEST(CpuTreetopSolverTest, RayVotesAreRefusedClearly) {
  CpuTreetopSolver solver;
  EXPECT_THROW(solver.mergeRayVotes(false, 1.0), std::runtime_error);
}

}  // namespace
