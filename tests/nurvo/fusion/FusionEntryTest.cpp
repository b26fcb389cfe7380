// The fusion's entry, construction, initial octree and clean-up.
#include "nurvo/fusion/AdaptiveMeshFusion.h"

#include "nurvo/AbstractProgress.h"
#include "nurvo/fusion/NodeFile.h"
#include "tests/common/TestHelpers.h"
#include "tests/nurvo/fusion/OctreeBruteForce.h"
#include "tests/nurvo/fusion/SphereWorkspace.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>

namespace {

using Fusion = AdaptiveMeshFusion<OptimizationMethod::TGV, true>;
using Sources = std::vector<std::shared_ptr<MeshFusionInputSource>>;

std::string message(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

std::vector<std::string> folderEntries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(FusionEntryTest, RefusalTable) {
  korvenda::test::TempDir dir;
  const std::string folder = dir.path().toStdString();
  const Sources none;
  const Sources rays{std::make_shared<FakeRaySource>(std::vector<Ray>{})};
  struct Case {
    OptimizationMethod method;
    bool gpu;
    std::string text;
  };
  const Case cases[] = {
      {OptimizationMethod::TV, true, "TV on GPU not yet supported"},
      {OptimizationMethod::TV, false, "TV on CPU doesn't work, has to be fixed"},
  };
  for (const Case& c : cases)
    for (const Sources* sources : {&none, &rays}) {
      EXPECT_EQ(message([&] { runAdaptiveMeshFusion(*sources, folder, {}, c.method, c.gpu); }), c.text);
      EXPECT_TRUE(folderEntries(folder).empty()) << "refused before anything is touched";
    }
  for (const bool gpu : {true, false})
    EXPECT_EQ(message([&] { runAdaptiveMeshFusion(none, folder, {}, OptimizationMethod::TGV, gpu); }),
              "AdaptiveMeshFusion requires at least one input source")
        << "TGV runs on either processor";
}

TEST(FusionEntryTest, ConstructionSortsTheSources) {
  auto rays = std::make_shared<FakeRaySource>(std::vector<Ray>{});
  auto workspace = std::make_shared<Workspace>();
  workspace->views.resize(8);
  workspace->refViews = {4, 7};
  auto empty = std::make_shared<Workspace>();
  const Fusion fusion(Sources{rays, workspace, empty}, "/work");
  ASSERT_EQ(fusion.ray_sources.size(), 1u);
  EXPECT_EQ(fusion.ray_sources[0], rays);
  ASSERT_EQ(fusion.view_sources.size(), 2u);
  for (std::size_t k = 0; k < 2; ++k) {
    EXPECT_EQ(fusion.view_sources[k].sourceIndex, 1u);
    EXPECT_EQ(fusion.view_sources[k].workspace, workspace);
  }
  EXPECT_EQ(fusion.view_sources[0].viewId, 4);
  EXPECT_EQ(fusion.view_sources[1].viewId, 7);
  EXPECT_EQ(fusion.nodes_path, "/work/nodes_merged_balanced.bin");
  EXPECT_EQ(fusion.sorted_nodes_path, "/work/nodes_merged_balanced_sorted.bin");
  EXPECT_TRUE(std::isnan(fusion.root_size));

  const Fusion single(std::shared_ptr<MeshFusionInputSource>(workspace), "/w");
  EXPECT_EQ(single.view_sources.size(), 2u);
  EXPECT_EQ(single.view_sources[0].sourceIndex, 0u);

  EXPECT_EQ(message([&] { Fusion(Sources{workspace, nullptr}, "/w"); }), "Unsupported mesh fusion input source type");
  EXPECT_EQ(message([&] { Fusion(Sources{std::make_shared<MeshFusionInputSource>()}, "/w"); }),
            "Unsupported mesh fusion input source type");
  EXPECT_EQ(message([&] { Fusion(Sources{}, "/w"); }), "AdaptiveMeshFusion requires at least one input source");
}

TEST(FusionEntryTest, MemoryPerVoxelAndDefaults) {
  EXPECT_EQ(Fusion::voxelsForMemory(16000000000ull), 99378881u);
  EXPECT_EQ(Fusion::memoryForVoxels(99378881u), 15999999841ull);
  const AdaptiveMeshFusionOptions o;
  EXPECT_TRUE(std::isnan(o.voxel_size));
  EXPECT_EQ(o.max_voxels_in_memory, 32000000u);
  EXPECT_EQ(o.balancing_mode, 2);
  EXPECT_EQ(o.tv_parameters[0], 1.0f / 6.0f);
  EXPECT_EQ(o.tgv_step_scale, 0.99f);
  EXPECT_EQ(o.mesh_extraction_options.simplification_factor, 1.0f);
}

TEST(FusionEntryTest, RemoveTemporaryFiles) {
  korvenda::test::TempDir dir;
  const std::string folder = dir.path().toStdString();
  Fusion fusion(std::make_shared<FakeRaySource>(std::vector<Ray>{}), folder);
  fusion.treetops.resize(2);
  for (const char* name : {"octree_values_previous_0.bin", "octree_values_previous_1.bin",
                           "octree_values_previous_B_0.bin", "nodes_merged_balanced.bin",
                           "nodes_merged_balanced_sorted.bin", "octree_values_current_0.bin", "mesh_dual.ply",
                           "mipmaps/0_a_pyramid.bin"})
    korvenda::test::writeFile(dir.filePath(name), "x");
  fusion.options.mipmaps = 0;
  fusion.removeTemporaryFiles();
  EXPECT_EQ(folderEntries(folder), (std::vector<std::string>{"mesh_dual.ply", "mipmaps", "octree_values_current_0.bin"}));
  fusion.options.mipmaps = 1;
  fusion.removeTemporaryFiles();
  EXPECT_EQ(folderEntries(folder), (std::vector<std::string>{"mesh_dual.ply", "octree_values_current_0.bin"}));
}

class InitialOctreeTest : public testing::Test {
 protected:
  std::string folder() const { return dir.path().toStdString(); }
  korvenda::test::TempDir dir;
};

TEST_F(InitialOctreeTest, SpawnTasksOfViewsAndRays) {
  auto workspace = sphereScene::makeSphereWorkspace(folder(), 7);
  // View 7 looks away from the scene box: it makes no task.
  workspace->views.push_back(sphereScene::viewLookingAt({4, 0, 0.5f}, {10, 0, 0.5f}, 7));
  workspace->refViews = {0, 1, 7, 2, 3, 4, 5, 6};
  auto rays = std::make_shared<FakeRaySource>(std::vector<Ray>{}, 30000000);
  auto few = std::make_shared<FakeRaySource>(std::vector<Ray>{}, 7);
  auto none = std::make_shared<FakeRaySource>(std::vector<Ray>{}, 0);
  Fusion fusion(Sources{rays, workspace, none, few}, folder());
  fusion.scene_min = Eigen::Vector3f::Constant(-2);
  fusion.scene_max = Eigen::Vector3f::Constant(2);
  Fusion::SpawnTasks tasks;
  std::vector<std::string> descriptions;
  fusion.collectSpawnTasks(tasks, descriptions);
  const std::vector<std::string> expected = {
      "view source, view id / workspace index: 0/1, 1/1, 2/1",
      "view source, view id / workspace index: 3/1, 4/1, 5/1",
      "view source, view id / workspace index: 6/1",
      "ray source index 0, ray part 1/1",
      "ray source index 2, ray part 1/1",
  };
  EXPECT_EQ(descriptions, expected);
  ASSERT_EQ(tasks.size(), 5u);
  EXPECT_EQ(dynamic_cast<SpawnTaskMultiView&>(*tasks[0]).views.size(), 3u);
  EXPECT_EQ(dynamic_cast<SpawnTaskMultiView&>(*tasks[2]).views.size(), 1u);
  const auto& part = dynamic_cast<SpawnTaskRays&>(*tasks[3]);
  EXPECT_EQ(part.first, 0u);
  EXPECT_EQ(part.end, 30000000u);

  // A smaller part size cuts a source into parts of at most that many rays.
  tasks.clear();
  descriptions.clear();
  Fusion(Sources{few}, folder()).collectSpawnTasks(tasks, descriptions, 3);
  EXPECT_EQ(descriptions, (std::vector<std::string>{"ray source index 0, ray part 1/3", "ray source index 0, ray part 2/3",
                                                    "ray source index 0, ray part 3/3"}));
  const auto& last = dynamic_cast<SpawnTaskRays&>(*tasks.back());
  EXPECT_EQ(last.first, 6u);
  EXPECT_EQ(last.end, 7u);
}

TEST_F(InitialOctreeTest, SparseOctreeOfASphere) {
  auto workspace = sphereScene::makeSphereWorkspace(folder(), 4);
  Fusion fusion(std::shared_ptr<MeshFusionInputSource>(workspace), folder());
  fusion.scene_min = Eigen::Vector3f::Constant(-2);
  fusion.scene_max = Eigen::Vector3f::Constant(2);
  fusion.root_size = 4;
  testing::internal::CaptureStdout();
  fusion.initializeSparse();
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("File: nodes_0.bin, nr nodes: "), std::string::npos);
  EXPECT_NE(printed.find(", view source, view id / workspace index: 3/0\n"), std::string::npos) << printed;
  // Only the balanced octree is left; it is complete, linear and 2:1 balanced over faces.
  EXPECT_EQ(folderEntries(folder()).back(), "nodes_merged_balanced.bin");
  EXPECT_FALSE(std::filesystem::exists(fusion.nodes_path + "_tmp.bin"));
  EXPECT_FALSE(std::filesystem::exists(folder() + "/nodes_0.bin"));
  std::vector<MortonCode> keys;
  NodeFileReader<CompactNodeRecord> in(fusion.nodes_path);
  CompactNodeRecord r;
  int finest = 0;
  while (in.next(r)) {
    keys.push_back(r.key);
    finest = std::max<int>(finest, r.key.level);
  }
  EXPECT_EQ(octreeBruteForce::tilingFault(keys), "");
  EXPECT_EQ(octreeBruteForce::balanceFault(keys, 2), "");
  EXPECT_GE(finest, 5) << "pixels of about 0.05 units spawn cells of 4 / 2^6";
}

// A progress object that stops the run at its n-th check point.
class StopAfter : public AbstractProgress {
 public:
  explicit StopAfter(int n) : left(n) {}
  void checkCancel() override {
    if (--left < 0) throw std::runtime_error("stopped");
  }
  std::atomic<int> left;
};

TEST_F(InitialOctreeTest, FailuresAndStopsLeaveTheSparseRun) {
  auto workspace = sphereScene::makeSphereWorkspace(folder(), 4);
  // A working folder that cannot take files: the task's node file is refused.
  Fusion broken(std::shared_ptr<MeshFusionInputSource>(workspace), folder() + "/missing");
  broken.scene_min = Eigen::Vector3f::Constant(-2);
  broken.scene_max = Eigen::Vector3f::Constant(2);
  broken.root_size = 4;
  EXPECT_EQ(message([&] { broken.initializeSparse(); }), "Could not write nodes to file");

  // A stop at the first check point of a task leaves the run with the stop's exception.
  Fusion fusion(std::shared_ptr<MeshFusionInputSource>(workspace), folder());
  fusion.scene_min = Eigen::Vector3f::Constant(-2);
  fusion.scene_max = Eigen::Vector3f::Constant(2);
  fusion.root_size = 4;
  StopAfter stop(0);
  fusion.run_progress = &stop;
  testing::internal::CaptureStdout();
  EXPECT_EQ(message([&] { fusion.initializeSparse(); }), "stopped");
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(std::filesystem::exists(fusion.nodes_path));
}

TEST_F(InitialOctreeTest, NothingSpawnedWritesNothing) {
  Fusion fusion(std::make_shared<FakeRaySource>(std::vector<Ray>{}, 0), folder());
  fusion.scene_min = Eigen::Vector3f::Constant(-2);
  fusion.scene_max = Eigen::Vector3f::Constant(2);
  fusion.root_size = 4;
  fusion.initializeSparse();
  EXPECT_TRUE(folderEntries(folder()).empty());
}

TEST_F(InitialOctreeTest, DenseGrid) {
  Fusion fusion(std::make_shared<FakeRaySource>(std::vector<Ray>{}), folder());
  fusion.scene_min = Eigen::Vector3f(1, 2, 3);
  fusion.scene_max = Eigen::Vector3f(11, 8, 5);
  testing::internal::CaptureStdout();
  fusion.initializeDense(1.f);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("voxels: \n10\n 6\n 2\nlevel: 4\ntotal voxels: 120\nexpected files: 1\n"), std::string::npos)
      << printed;
  EXPECT_NE(printed.find(folder() + "/nodes_dense_0.bin"), std::string::npos);
  EXPECT_EQ(fusion.root_size, 16.f);
  EXPECT_EQ(fusion.scene_max, Eigen::Vector3f(17, 18, 19));
  EXPECT_EQ(folderEntries(folder()), std::vector<std::string>{"nodes_merged_balanced.bin"});
  std::vector<MortonCode> keys;
  std::size_t cells = 0;
  NodeFileReader<CompactNodeRecord> in(fusion.nodes_path);
  CompactNodeRecord r;
  while (in.next(r)) {
    keys.push_back(r.key);
    const auto c = r.key.coordinates();
    if (r.key.level == 4 && c[0] < 10 && c[1] < 6 && c[2] < 2) {
      ++cells;
      EXPECT_EQ(r.value, 0.5f);
    }
  }
  EXPECT_EQ(cells, 120u);
  EXPECT_EQ(octreeBruteForce::tilingFault(keys), "");
}

TEST_F(InitialOctreeTest, DenseSlicesAndRefusedSizes) {
  Fusion fusion(std::make_shared<FakeRaySource>(std::vector<Ray>{}), folder());
  fusion.scene_min = Eigen::Vector3f(0, 0, 0);
  fusion.scene_max = Eigen::Vector3f(4, 4, 2);
  testing::internal::CaptureStdout();
  fusion.initializeDense(1.f, 16, 8);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("expected files: 2\n"), std::string::npos) << printed;
  EXPECT_NE(printed.find("nodes_dense_1.bin"), std::string::npos);
  EXPECT_EQ(printed.find("nodes_dense_2.bin"), std::string::npos) << "32 cells in slices of 16: two slices";

  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  for (const float s : {0.f, -1.f, nan, inf, 1e-12f}) {
    korvenda::test::TempDir empty;
    Fusion refused(std::make_shared<FakeRaySource>(std::vector<Ray>{}), empty.path().toStdString());
    refused.scene_min = Eigen::Vector3f(0, 0, 0);
    refused.scene_max = Eigen::Vector3f(4, 4, 2);
    EXPECT_THROW(refused.initializeDense(s), std::runtime_error) << s;
    EXPECT_TRUE(folderEntries(empty.path().toStdString()).empty()) << s;
    EXPECT_EQ(refused.scene_max, Eigen::Vector3f(4, 4, 2)) << s;
  }
}

}  // namespace
