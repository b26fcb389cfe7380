// The host road of the fusion run: exact depth maps of the unit sphere voted into the loaded
// parts, bins, the CPU TGV per part, and the merged mesh against the truth.
#include "nurvo/integration/CpuTreetopSolver.h"
#include "core/TimingReport.h"
#include "tests/common/TestHelpers.h"
#include "tests/nurvo/fusion/AnalyticOctree.h"
#include "tests/nurvo/fusion/FusionRunFixture.h"
#include "tests/nurvo/fusion/SphereWorkspace.h"
#include "tools/synthetic/Presets.h"

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <algorithm>
#include <cmath>
#include <limits>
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

  using Tune = std::function<void(AdaptiveMeshFusionOptions&)>;

  // The covered sphere in the box [-1.5, 1.5]^3.
  explicit CpuRun(const Tune& tune = nullptr)
      : CpuRun([this] { return Sources{coveredSphere(views.path().toStdString())}; }, Eigen::Vector3f::Constant(-1.5f),
               Eigen::Vector3f::Constant(1.5f), tune) {}
  CpuRun(const std::function<Sources()>& sources, const Eigen::Vector3f& lo, const Eigen::Vector3f& hi,
         const Tune& tune) {
    fusion = std::make_unique<AdaptiveMeshFusion<OptimizationMethod::TGV, false>>(sources(), work.path().toStdString());
    AdaptiveMeshFusionOptions& o = fusion->options;  // no device listed: the host road needs none
    o.bbox_min = lo;
    o.bbox_max = hi;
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

// A simulated airborne scan of the generator's plane with a box (1.2 x 1.0 x 0.8 m on z = 0): four
// flight lines 4 m up around the box, each casting rays at a grid of ground points 2 cm apart;
// a ray ends where it first meets the scene, on the ground or on the box.
std::vector<Ray> scanOfPlaneWithBox() {
  const synthetic::World world = synthetic::planeWithBox();
  std::vector<Ray> rays;
  const Eigen::Vector3d sensors[4] = {{0, -2, 4}, {0, 2, 4}, {-2, 0, 4}, {2, 0, 4}};
  for (const Eigen::Vector3d& line : sensors)
    for (int i = -60; i < 60; ++i)
      for (int j = -60; j < 60; ++j) {
        const Eigen::Vector3d target(0.02 * (i + 0.5), 0.02 * (j + 0.5), 0.0);
        // The sensor moves along its line with the target's position across it.
        const Eigen::Vector3d sensor = line + (line.x() == 0 ? Eigen::Vector3d(target.x(), 0, 0)
                                                              : Eigen::Vector3d(0, target.y(), 0));
        synthetic::Ray ray{sensor, (target - sensor).normalized()};
        double distance = 0;
        if (!world.intersect(ray, 100.0, distance)) continue;
        const Eigen::Vector3d hit = sensor + distance * ray.direction;
        rays.push_back({sensor.cast<float>(), hit.cast<float>(), 0.02f});
      }
  return rays;
}

// The distance of a point to the plane with a box.
float distanceToPlaneWithBox(const Eigen::Vector3f& p) {
  static const synthetic::Box box = synthetic::planeWithBox().boxes.front();
  const Eigen::Vector3f lo = box.min.cast<float>(), hi = box.max.cast<float>();
  const Eigen::Vector3f q = (p - (lo + hi) / 2).cwiseAbs() - (hi - lo) / 2;
  const float inBox = q.cwiseMax(0.f).norm() + std::min(q.maxCoeff(), 0.f);
  return std::min(std::abs(p.z()), std::abs(inBox));
}

// Rays alone: the scan's votes through the host road give the ground and the box. Every vertex
// lies within one finest voxel of them (the worst are on the rounded top edges), and every face of
// the box and the ground around it has vertices within one finest voxel.
TEST(CpuTreetopSolverTest, ScanOfThePlaneWithABox) {
  const std::vector<Ray> rays = scanOfPlaneWithBox();
  CpuRun run([&] { return Sources{std::make_shared<FakeRaySource>(rays)}; }, {-1.2f, -1.2f, -0.4f},
             {1.2f, 1.2f, 1.2f}, [](AdaptiveMeshFusionOptions& o) {
               o.max_voxels_in_memory = 4000;
               o.level_offset = 0.0;
               o.mesh_extraction_method = 2;
             });
  const MeshIO::Mesh mesh = run.run();
  ASSERT_GE(run.fusion->treetops.size(), 8u);
  ASSERT_GT(mesh.faces.size(), 20000u);
  const double finest = run.finestEdge();
  std::vector<double> e;
  for (std::size_t v = 0; v < mesh.vertices.size(); ++v)
    e.push_back(distanceToPlaneWithBox(analytic::vertex(mesh, std::int32_t(v)).cast<float>()));
  std::sort(e.begin(), e.end());
  EXPECT_LE(e[e.size() / 2], 0.15 * finest);
  EXPECT_LE(e[e.size() * 9 / 10], 0.5 * finest);
  EXPECT_LE(e.back(), 1.0 * finest);

  std::vector<Eigen::Vector3d> truth;
  for (const double a : {-0.4, 0.0, 0.4})
    for (const double b : {-0.3, 0.0, 0.3}) truth.emplace_back(a, b, 0.8);  // top
  for (const double side : {-1.0, 1.0})
    for (const double a : {-0.3, 0.0, 0.3})
      for (const double z : {0.2, 0.4, 0.6}) {
        truth.emplace_back(0.6 * side, a, z);  // walls across x
        truth.emplace_back(a, 0.5 * side, z);  // walls across y
      }
  for (const double a : {-0.9, 0.9})
    for (const double b : {-0.9, 0.0, 0.9}) {
      truth.emplace_back(a, b, 0.0);  // ground around the box
      truth.emplace_back(b, a, 0.0);
    }
  for (const Eigen::Vector3d& t : truth) {
    double nearest = std::numeric_limits<double>::infinity();
    for (std::size_t v = 0; v < mesh.vertices.size(); ++v)
      nearest = std::min(nearest, (analytic::vertex(mesh, std::int32_t(v)) - t).norm());
    EXPECT_LE(nearest, finest) << t.transpose();
  }
}

// The ray votes set aside, the views' votes in NodeData, the merge rule and the bin rule, on three
// voxels: ray and view votes, view votes only, seen only as occluded by the rays.
TEST(CpuTreetopSolverTest, RayVotesMergeIntoTheViewVotes) {
  struct Record {
    std::vector<std::pair<int, double>> weights;
    double count;
  };
  const Record rays[3] = {{{{5, 3.0}}, 3}, {{}, 0}, {{}, -1}};
  const Record views[3] = {{{{8, 3.0}, {9, 1.0}}, 2}, {{{8, 3.0}, {9, 1.0}}, 2}, {{}, 0}};
  struct Case {
    const char* name;
    bool ignore, rebalance;
    double multiplier;
    std::vector<std::pair<int, int>> bins[3];
  };
  // View weights rescale to sum to their count (1.5, 0.5); rays add multiplier x their weights
  // (rebalanced: to sum to multiplier x m); the bins round halves away from zero.
  const Case cases[] = {
      {"add", false, true, 1.0, {{{5, 3}, {8, 2}, {9, 1}}, {{8, 2}, {9, 1}}, {{0, 1}}}},
      {"ignore views where rays", true, true, 2.0, {{{5, 6}}, {{8, 2}, {9, 1}}, {{0, 1}}}},
      {"without rebalancing", false, false, 2.0, {{{5, 6}, {8, 2}, {9, 1}}, {{8, 2}, {9, 1}}, {{0, 1}}}},
  };
  auto fill = [](TGVPart& part, const Record (&records)[3]) {
    for (int v = 0; v < 3; ++v) {
      NodeData& d = part.voxels[std::size_t(v)].nodeData();
      for (const auto& [bin, w] : records[v].weights) d.values[bin] = w;
      d.values[10] = records[v].count;
    }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TGVPart part;
    for (std::uint32_t x = 0; x < 3; ++x) {
      AdaptiveVoxelData<VoxelDataTGV> voxel{};
      voxel.key = MortonCode::fromCoordinates(x, 0, 0, 2);
      part.voxels.push_back(voxel);
    }
    part.setASize = 3;
    AdaptiveMeshFusionOptions options;
    options.use_rebalancing_with_reliability = c.rebalance;
    options.unvoted_to_full = 1;
    CpuTreetopSolver solver;
    solver.beginBatch();
    solver.addPart(part, -1, 1.f, Eigen::Vector3f::Zero());
    solver.createIntegration(options);
    fill(part, rays);
    solver.uploadRayVotes(0, part);
    for (const AdaptiveVoxelData<VoxelDataTGV>& voxel : part.voxels)
      for (const double value : const_cast<AdaptiveVoxelData<VoxelDataTGV>&>(voxel).nodeData().values)
        ASSERT_EQ(value, 0.0) << "the ray votes leave NodeData to the views";
    fill(part, views);
    solver.mergeRayVotes(c.ignore, c.multiplier);
    solver.applyWeightsToBins();
    for (int v = 0; v < 3; ++v) {
      std::uint8_t expected[10] = {};
      for (const auto& [bin, n] : c.bins[v]) expected[bin] = std::uint8_t(n);
      for (int b = 0; b < 10; ++b) EXPECT_EQ(int(part.voxels[std::size_t(v)].bins[b]), int(expected[b])) << v << " " << b;
    }
  }
}

// Keeps the merged votes of every set-A voxel, in part order, before they become bins.
class MergedVotesSolver : public CpuTreetopSolver {
 public:
  void addPart(const TGVPart& part, std::int32_t device, float rootSize, const Eigen::Vector3f& origin) override {
    parts.push_back(&part);
    CpuTreetopSolver::addPart(part, device, rootSize, origin);
  }
  void applyWeightsToBins() override {
    for (const TGVPart* part : parts)
      for (std::size_t v = 0; v < part->setASize; ++v)
        merged.push_back(const_cast<TGVPart*>(part)->voxels[v].nodeData());
    CpuTreetopSolver::applyWeightsToBins();
  }
  std::vector<const TGVPart*> parts;
  std::vector<NodeData> merged;
};

// Rays from above ending on the top of the unit sphere.
std::vector<Ray> raysOntoTheSphereTop() {
  std::vector<Ray> rays;
  for (int i = -6; i <= 6; ++i)
    for (int j = -6; j <= 6; ++j) {
      const float x = 0.1f * float(i), y = 0.1f * float(j);
      rays.push_back({{x, y, 2.5f}, {x, y, std::sqrt(1.f - x * x - y * y)}, 0.01f});
    }
  return rays;
}

// One batch of the host road over eight treetops of a uniform level-4 octree of the sphere's box:
// the merged votes of views, rays or both.
std::vector<NodeData> mergedVotes(bool withViews, bool withRays, bool ignoreViewVotesWhereRays) {
  korvenda::test::TempDir views, work;
  Sources sources;
  if (withViews) sources.push_back(sphereScene::makeSphereWorkspace(views.path().toStdString(), 8));
  if (withRays) sources.push_back(std::make_shared<FakeRaySource>(raysOntoTheSphereTop()));
  AdaptiveMeshFusion<OptimizationMethod::TGV, false> fusion(sources, work.path().toStdString());
  fusion.options.ignore_view_votes_where_rays = ignoreViewVotesWhereRays;
  fusion.scene_min = Eigen::Vector3f::Constant(-1.5f);
  fusion.root_size = 3.f;
  auto solver = std::make_shared<MergedVotesSolver>();
  fusion.solver = solver;
  prepareTreetops(fusion, uniformLeaves(4), 512, 0);  // every treetop starts at level 4
  TimingReport timing;
  testing::internal::CaptureStdout();
  try {
    fusion.processTreetopBatch({0, 1, 2, 3, 4, 5, 6, 7}, 4, timing, 4);
  } catch (...) {
    testing::internal::GetCapturedStdout();
    throw;
  }
  testing::internal::GetCapturedStdout();
  return solver->merged;
}

// On the host road rays and views vote into the same NodeData one after the other. With
// ignore_view_votes_where_rays, every voxel a ray voted for holds the rays' votes alone; the
// others hold the views' votes (scaled to sum to their count), turned occluded where only the
// rays saw them occluded.
TEST(CpuTreetopSolverTest, RaysDropTheViewVotesWhereTheyVote) {
  const std::vector<NodeData> both = mergedVotes(true, true, true), viewsOnly = mergedVotes(true, false, false),
                              raysOnly = mergedVotes(false, true, false);
  ASSERT_EQ(both.size(), 4096u);
  ASSERT_EQ(viewsOnly.size(), both.size());
  ASSERT_EQ(raysOnly.size(), both.size());
  std::size_t replaced = 0, kept = 0;
  for (std::size_t v = 0; v < both.size(); ++v) {
    const bool rayVotes = raysOnly[v].values[10] > 0;
    NodeData expected = rayVotes ? raysOnly[v] : viewsOnly[v];
    if (!rayVotes) {
      // The merge scales the view weights to sum to the number of views.
      double sum = 0;
      for (int k = 0; k < 10; ++k) sum += expected.values[k];
      if (expected.values[10] > 0 && sum > 0)
        for (int k = 0; k < 10; ++k) expected.values[k] *= expected.values[10] / sum;
      if (raysOnly[v].values[10] < 0 && expected.values[10] == 0) expected.values[10] = -1;
    }
    if (rayVotes && viewsOnly[v].values[10] > 0) ++replaced;
    if (!rayVotes && viewsOnly[v].values[10] > 0) ++kept;
    for (int k = 0; k < 11; ++k)
      ASSERT_NEAR(both[v].values[k], expected.values[k], 1e-9 * (1 + std::abs(expected.values[k]))) << v << " " << k;
  }
  EXPECT_GT(replaced, 20u) << "voxels where both voted";
  EXPECT_GT(kept, 100u) << "voxels only the views saw";
}

}  // namespace
