// The whole run: spawning from exact depth maps, the coarse-to-fine walk with a stand-in that
// writes an analytic field, and the export.
#include "nurvo/AbstractProgress.h"
#include "nurvo/fusion/MeshMerger.h"
#include "tests/common/TestHelpers.h"
#include "tests/nurvo/fusion/AnalyticOctree.h"
#include "tests/nurvo/fusion/FusionRunFixture.h"
#include "tests/nurvo/fusion/SphereWorkspace.h"

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <filesystem>
#include <limits>
#include <fstream>

namespace {

using namespace fusionRun;

// A scene of exact depth maps (by default 24 views of the unit sphere); the stand-in writes u = clamp(signed distance / two
// finest edges) at every voxel centre (the finest edge is read from the treetops when the
// first part is solved).
struct SceneRun {
  using Distance = std::function<float(const Eigen::Vector3f&)>;
  korvenda::test::TempDir views, work;
  std::string viewFolder = views.path().toStdString(), folder = work.path().toStdString();
  std::shared_ptr<Workspace> workspace;
  std::shared_ptr<RecordingSolver> solver = std::make_shared<RecordingSolver>();
  AdaptiveMeshFusionOptions options;
  std::unique_ptr<Fusion> fusion;

  SceneRun() : SceneRun(nullptr, [](const Eigen::Vector3f& p) { return p.norm() - 1.f; }) {}
  // Another scene: its workspace (made in viewFolder) and its signed distance.
  SceneRun(const std::function<std::shared_ptr<Workspace>(const std::string&)>& scene, const Distance& distance) {
    workspace = scene ? scene(viewFolder) : sphereScene::makeSphereWorkspace(viewFolder, 24);
    options.cuda_devices = {0};
    options.bbox_min = Eigen::Vector3f::Constant(-1.5f);
    options.bbox_max = Eigen::Vector3f::Constant(1.5f);
    options.max_voxels_in_memory = 3000;
    options.ctf_levels = 2;
    options.level_offset = -1.0;
    fusion = std::make_unique<Fusion>(workspace, folder);
    fusion->options = options;
    fusion->solver = solver;
    const Fusion* f = fusion.get();
    solver->field = [f, distance](const Eigen::Vector3f& p) { return distance(p) / (2.f * finestEdge(*f)); };
  }
  static float finestEdge(const Fusion& f) {
    std::uint8_t maxLevel = 0;
    for (const auto& t : f.treetops) maxLevel = std::max(maxLevel, t.maxLevel);
    return f.root_size / std::ldexp(1.f, maxLevel);
  }
  void walk() {
    testing::internal::CaptureStdout();
    fusion->runCoarseToFine();
    testing::internal::GetCapturedStdout();
  }
  MeshIO::Mesh exportMesh() {
    testing::internal::CaptureStdout();
    const std::string path = fusion->exportMergedMesh();
    testing::internal::GetCapturedStdout();
    return readFusedPly(path);
  }
};

// The merged mesh of several treetops over at least three levels against the mesh of the same
// octree solved as one treetop: the walk and the welded seams lose and add no triangle.
TEST(FusionRunTest, SphereMeshesAreClosedOnTheSurfaceAndThreadIndependent) {
  SceneRun run, whole;
  whole.fusion->options.max_voxels_in_memory = 100000000;
  run.walk();
  whole.walk();
  const Fusion& fusion = *run.fusion;
  std::uint8_t maxLevel = 0, minStart = 32;
  for (const auto& t : fusion.treetops) {
    maxLevel = std::max(maxLevel, t.maxLevel);
    minStart = std::min(minStart, t.startLevel);
  }
  ASSERT_GE(fusion.treetops.size(), 4u);
  ASSERT_EQ(whole.fusion->treetops.size(), 1u);
  ASSERT_GE(maxLevel - minStart + 1, 3) << "at least three levels are walked";
  const float finest = SceneRun::finestEdge(fusion);
  for (const std::uint8_t method : {std::uint8_t(0), std::uint8_t(2)}) {
    SCOPED_TRACE(int(method));
    run.fusion->options.mesh_extraction_method = whole.fusion->options.mesh_extraction_method = method;
    MeshIO::Mesh one, eight;
    {
      tbb::global_control threads(tbb::global_control::max_allowed_parallelism, 1);
      one = run.exportMesh();
    }
    {
      tbb::global_control threads(tbb::global_control::max_allowed_parallelism, 8);
      eight = run.exportMesh();
    }
    const MeshIO::Mesh single = whole.exportMesh();
    ASSERT_GT(one.faces.size(), 1000u);
    std::size_t open = 0, openSingle = 0;
    for (const auto& [edge, uses] : analytic::edgeUse(one)) open += uses != 2;
    for (const auto& [edge, uses] : analytic::edgeUse(single)) openSingle += uses != 2;
    EXPECT_EQ(open, openSingle) << "the seams add no boundary edge";
    if (method == 2) {
      EXPECT_EQ(open, 0u);
    }
    EXPECT_EQ(analytic::eulerCharacteristic(one), 2);
    // Where the spawning left surface cells one level coarser, the clamped field's interpolation
    // strays beyond half a finest voxel.
    double worst = 0;
    for (std::size_t v = 0; v < one.vertices.size(); ++v)
      worst = std::max(worst, std::abs(analytic::vertex(one, std::int32_t(v)).norm() - 1.0));
    EXPECT_LE(worst, 1.0 * finest);
    auto a = analytic::triangleSet(one), b = analytic::triangleSet(eight), c = analytic::triangleSet(single);
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    std::sort(c.begin(), c.end());
    EXPECT_TRUE(a == b) << "the same triangles with 1 and 8 threads";
    EXPECT_TRUE(a == c) << "the same triangles as the octree solved whole";
  }
}

// A box standing on a plane, seen from a ring of views above and one from straight above.
namespace planeAndBox {

const Eigen::Vector3f boxLo(-0.4f, -0.3f, 0.f), boxHi(0.4f, 0.3f, 0.5f);

float distance(const Eigen::Vector3f& p) {
  const Eigen::Vector3f c = (boxLo + boxHi) / 2, h = (boxHi - boxLo) / 2;
  const Eigen::Vector3f q = (p - c).cwiseAbs() - h;
  const float box = q.cwiseMax(0.f).norm() + std::min(q.maxCoeff(), 0.f);
  return std::min(p.z(), box);
}

// Ray parameter of the first hit of C + t dir with the plane z = 0 or the box; 0 for none.
float hit(const Eigen::Vector3f& C, const Eigen::Vector3f& dir, Eigen::Vector3f& normal) {
  float best = std::numeric_limits<float>::infinity();
  if (dir.z() < 0.f) {
    best = -C.z() / dir.z();
    normal = Eigen::Vector3f::UnitZ();
  }
  float t0 = 0.f, t1 = best;
  int axis = -1;
  for (int a = 0; a < 3; ++a) {
    const float inv = 1.f / dir[a];
    float lo = (boxLo[a] - C[a]) * inv, hi = (boxHi[a] - C[a]) * inv;
    if (lo > hi) std::swap(lo, hi);
    if (lo > t0) {
      t0 = lo;
      axis = a;
    }
    t1 = std::min(t1, hi);
  }
  if (axis >= 0 && t0 <= t1 && t0 < best) {
    best = t0;
    normal = Eigen::Vector3f::Zero();
    normal[axis] = dir[axis] < 0.f ? 1.f : -1.f;
  }
  return std::isfinite(best) ? best : 0.f;
}

std::shared_ptr<Workspace> makeWorkspace(const std::string& folder) {
  auto workspace = std::make_shared<Workspace>();
  workspace->imageFolder = workspace->workingFolder = folder;
  const int count = 16;
  for (int k = 0; k <= count; ++k) {
    const float a = 2.f * float(M_PI) * float(k) / float(count);
    const Eigen::Vector3f centre = k == count ? Eigen::Vector3f(0.05f, 0.05f, 3.f)
                                              : Eigen::Vector3f(2.2f * std::cos(a), 2.2f * std::sin(a), 2.f);
    workspace->views.push_back(sphereScene::viewLookingAt(centre, Eigen::Vector3f::Zero(), k));
    workspace->refViews.push_back(k);
  }
  for (int k = 0; k <= count; ++k) {
    const Workspace::ViewInfo& info = workspace->views[std::size_t(k)];
    const int w = sphereScene::kWidth, h = sphereScene::kHeight;
    std::vector<float> depth(std::size_t(w * h));
    std::vector<unsigned char> mask(depth.size());
    std::vector<std::uint32_t> normals(depth.size());
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i) {
        const Eigen::Vector3f r = info.K.inverse() * Eigen::Vector3f(float(i), float(j), 1.f);
        const Eigen::Vector3f dir = info.R.transpose() * r;  // world direction per unit depth
        Eigen::Vector3f n(0, 0, 1);
        float t = hit(info.C, dir, n);
        const Eigen::Vector3f p = info.C + t * dir;
        if (std::abs(p.x()) > 1.4f || std::abs(p.y()) > 1.4f) t = 0.f;  // inside the scene box only
        const std::size_t at = std::size_t(j * w + i);
        depth[at] = t;
        mask[at] = t > 0.f ? 1 : 0;
        normals[at] = normalToHalfAngles(info.R * n);
      }
    writeMapFile(workspace->depthMapPath(k, false), w, h, 4, depth.data());
    writeMapFile(workspace->maskPath(k, false), w, h, 1, mask.data());
    writeMapFile(workspace->normalMapPath(k, false), w, h, 4, normals.data());
  }
  return workspace;
}

}  // namespace planeAndBox

// Several treetops over several levels give the same triangles as the octree solved whole, on a
// scene of flat faces and sharp edges; vertices lie on the surface.
TEST(FusionRunTest, PlaneAndBoxSeamsLoseNothing) {
  SceneRun run(planeAndBox::makeWorkspace, planeAndBox::distance), whole(planeAndBox::makeWorkspace, planeAndBox::distance);
  run.fusion->options.max_voxels_in_memory = 2000;
  whole.fusion->options.max_voxels_in_memory = 100000000;
  run.walk();
  whole.walk();
  std::uint8_t maxLevel = 0, minStart = 32;
  for (const auto& t : run.fusion->treetops) {
    maxLevel = std::max(maxLevel, t.maxLevel);
    minStart = std::min(minStart, t.startLevel);
  }
  ASSERT_GE(run.fusion->treetops.size(), 4u);
  ASSERT_GE(maxLevel - minStart + 1, 3);
  const float finest = SceneRun::finestEdge(*run.fusion);
  for (const std::uint8_t method : {std::uint8_t(0), std::uint8_t(2)}) {
    SCOPED_TRACE(int(method));
    run.fusion->options.mesh_extraction_method = whole.fusion->options.mesh_extraction_method = method;
    const MeshIO::Mesh parts = run.exportMesh(), single = whole.exportMesh();
    ASSERT_GT(parts.faces.size(), 500u);
    auto a = analytic::triangleSet(parts), b = analytic::triangleSet(single);
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_TRUE(a == b);
    double worst = 0;
    for (std::size_t v = 0; v < parts.vertices.size(); ++v)
      worst = std::max(worst, double(std::abs(planeAndBox::distance(analytic::vertex(parts, std::int32_t(v)).cast<float>()))));
    EXPECT_LE(worst, 1.0 * finest);
  }
}

// The two simplification passes with a simplifier that keeps the first `target` faces.
TEST(FusionRunTest, SimplificationPassesAndTheirRefusal) {
  SceneRun run;
  run.walk();
  struct Call {
    std::size_t faces;
    std::uint64_t target;
    bool withList;
  };
  std::vector<Call> calls;
  std::vector<MeshIO::Mesh> halved;
  auto& extraction = run.fusion->options.mesh_extraction_options;
  extraction.simplification_factor = 2.f;
  extraction.simplifier = [&](const MeshIO::Mesh& m, std::uint64_t target, const std::vector<std::int32_t>* list) {
    calls.push_back({m.faces.size(), target, list != nullptr});
    MeshIO::Mesh out = m;
    if (target < out.faces.size()) out.faces.resize(target);
    if (!list) halved.push_back(out);
    return out;
  };
  const MeshIO::Mesh mesh = run.exportMesh();
  ASSERT_EQ(calls.size(), run.fusion->treetops.size() + 1);
  InMemoryMeshMerger reference(true);
  for (std::size_t i = 0; i + 1 < calls.size(); ++i) {
    EXPECT_EQ(calls[i].target, calls[i].faces / 2);
    EXPECT_FALSE(calls[i].withList);
    reference.merge(halved[i]);
  }
  EXPECT_TRUE(calls.back().withList);
  EXPECT_EQ(calls.back().faces, reference.mesh.faces.size());
  EXPECT_EQ(calls.back().target, reference.mesh.faces.size() - reference.seamFaceTally / 2);
  EXPECT_EQ(mesh.faces.size(), calls.back().target);

  // The triangle budget: the third pass only when the mesh is larger.
  calls.clear();
  extraction.simplification_factor = 1.f;
  extraction.max_n_triangles = 40;
  EXPECT_EQ(run.exportMesh().faces.size(), 40u);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].target, 40u);

  extraction.simplifier = nullptr;
  extraction.max_n_triangles = 5;
  const std::string path = run.folder + "/mesh_primal.ply";
  std::filesystem::remove(path);
  testing::internal::CaptureStdout();
  EXPECT_EQ(message([&] { run.fusion->exportMergedMesh(); }),
            "A simplifier must be provided when mesh_extraction_options.simplification_factor != 1.0f or "
            "mesh_extraction_options.max_n_triangles != 0.");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "refused before any output line";
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(FusionRunTest, PartFilesInTreetopOrder) {
  SceneRun run;
  run.walk();
  testing::internal::CaptureStdout();
  const auto paths = run.fusion->exportPartMeshes();
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(paths.size(), run.fusion->treetops.size());
  std::size_t faces = 0;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    EXPECT_EQ(paths[i], run.folder + "/mesh_primal_part_" + std::to_string(i) + ".ply");
    faces += readFusedPly(paths[i]).faces.size();
  }
  EXPECT_EQ(faces, run.exportMesh().faces.size()) << "merging welds vertices, never faces";
}

struct StopAfter : AbstractProgress {
  void checkCancel() override {
    if (++checks > limit) throw std::runtime_error("stopped");
  }
  std::atomic<int> checks{0};
  int limit = 0;
};

// After success only the mesh is left; a failure or a stop leaves the node and value files.
TEST(FusionRunTest, WorkingFolderAfterSuccessFailureAndStop) {
  {
    SceneRun run;
    testing::internal::CaptureStdout();
    const std::string path = Fusion::run({run.workspace}, run.folder, run.options, run.solver);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(path, run.folder + "/mesh_primal.ply");
    EXPECT_EQ(folderEntries(run.folder), std::vector<std::string>{"mesh_primal.ply"});
  }
  struct ThrowingSolver : RecordingSolver {
    void optimize() override {
      if (++batches > 3) throw std::runtime_error("device failure");
    }
    int batches = 0;
  };
  {
    SceneRun run;
    testing::internal::CaptureStdout();
    EXPECT_EQ(message([&] { Fusion::run({run.workspace}, run.folder, run.options, std::make_shared<ThrowingSolver>()); }),
              "device failure");
    testing::internal::GetCapturedStdout();
    const auto left = folderEntries(run.folder);
    EXPECT_TRUE(std::count(left.begin(), left.end(), "nodes_merged_balanced.bin"));
    EXPECT_TRUE(std::count(left.begin(), left.end(), "nodes_merged_balanced_sorted.bin"));
    EXPECT_TRUE(std::count(left.begin(), left.end(), "octree_values_previous_0.bin"));
  }
  {
    SceneRun run;
    StopAfter stop;
    stop.limit = 200;
    run.options.progress = &stop;
    testing::internal::CaptureStdout();
    EXPECT_EQ(message([&] { Fusion::run({run.workspace}, run.folder, run.options, run.solver); }), "stopped");
    testing::internal::GetCapturedStdout();
    const auto left = folderEntries(run.folder);
    EXPECT_TRUE(std::count(left.begin(), left.end(), "nodes_merged_balanced.bin"));
    EXPECT_FALSE(std::count(left.begin(), left.end(), "mesh_primal.ply"));
  }
}

}  // namespace
