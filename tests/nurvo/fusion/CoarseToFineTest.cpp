// The coarse-to-fine driver and the treetop batch step, with the recording host stand-in.
#include "core/TimingReport.h"
#include "nurvo/AbstractProgress.h"
#include "nurvo/fusion/ValueFile.h"
#include "tests/common/TestHelpers.h"
#include "tests/nurvo/fusion/AnalyticOctree.h"
#include "tests/nurvo/fusion/FusionRunFixture.h"
#include "tests/nurvo/fusion/SphereWorkspace.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>

namespace {

using namespace fusionRun;

struct StopRequested : std::runtime_error {
  StopRequested() : std::runtime_error("stopped") {}
};

// Counts the steps; throws StopRequested from checkCancel once stop is set.
class CountingProgress : public AbstractProgress {
 public:
  void checkCancel() override {
    ++checks;
    if (stop) throw StopRequested();
  }
  std::atomic<bool> stop{false};
  std::atomic<int> checks{0};
};

// Rays of a fixed list; ray() runs hook first (it may throw or ask for a stop).
class HookedRaySource : public FakeRaySource {
 public:
  HookedRaySource(std::vector<Ray> rays, std::function<void()> hook)
      : FakeRaySource(std::move(rays)), hook(std::move(hook)) {}
  Ray ray(std::uint64_t i) const override {
    if (hook) hook();
    return FakeRaySource::ray(i);
  }
  std::function<void()> hook;
};

std::vector<Ray> downwardRays() {
  std::vector<Ray> rays;
  for (int i = 0; i < 4; ++i) rays.push_back({{0.1f + 0.2f * i, 0.3f, 2.f}, {0.1f + 0.2f * i, 0.3f, 0.4f}, 0.01f});
  return rays;
}

struct FusionRun {
  korvenda::test::TempDir dir;
  std::string folder = dir.path().toStdString();
  std::shared_ptr<RecordingSolver> solver = std::make_shared<RecordingSolver>();
  std::unique_ptr<Fusion> fusion;

  explicit FusionRun(Sources sources = {}) {
    if (sources.empty()) sources.push_back(emptyWorkspace(folder));
    fusion = std::make_unique<Fusion>(sources, folder);
    fusion->solver = solver;
    fusion->options.cuda_devices = {0};
    fusion->root_size = 1.f;
  }
  bool exists(const std::string& path) const { return std::filesystem::exists(path); }
};

TEST(CoarseToFineTest, RefusalsComeBeforeAnyFile) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  struct Case {
    std::int32_t ctf;
    std::vector<std::int32_t> devices;
    Eigen::Vector3f min, max;
    std::uint8_t method;
    std::string text;
  };
  const std::string box = "BBox validation: invalid BBox - ";
  const Eigen::Vector3f zero = Eigen::Vector3f::Zero(), one = Eigen::Vector3f::Ones();
  const Case cases[] = {
      {-2, {}, zero, zero, 0, "Bad parameters for levels, cannot be lower than -1."},
      {-1, {}, zero, one, 0, "No CUDA devices available"},
      {2, {0}, zero, zero, 0, box + "min and max are both zero (default value)."},
      {2, {0}, one, one, 0, box + "min and max are equal."},
      {2, {0}, zero, {0, 1, 1}, 0, box + "some components in min are larger or equal than in max."},
      {2, {0}, zero, {1, 0, 1}, 0, box + "some components in min are larger or equal than in max."},
      {2, {0}, {2, 0, 0}, one, 0, box + "some components in min are larger or equal than in max."},
      {2, {0}, {nan, 0, 0}, one, 0, box + "non-finite coordinates."},
      {2, {0}, zero, {1, inf, 1}, 0, box + "non-finite coordinates."},
      {2, {0}, zero, one, 3, "Bad mesh extraction enum provided."},
      {2, {0}, zero, one, 12, "Bad mesh extraction enum provided."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    FusionRun run;
    run.fusion->options.ctf_levels = c.ctf;
    run.fusion->options.cuda_devices = c.devices;
    run.fusion->options.bbox_min = c.min;
    run.fusion->options.bbox_max = c.max;
    run.fusion->options.mesh_extraction_method = c.method;
    EXPECT_EQ(message([&] { run.fusion->runCoarseToFine(); }), c.text);
    EXPECT_TRUE(folderEntries(run.folder).empty());
    EXPECT_TRUE(run.solver->calls().empty());
  }
}

TEST(CoarseToFineTest, StartLevels) {
  struct Case {
    std::uint8_t keyLevel, maxLevel;
    std::int32_t ctf;
    std::uint8_t start;
  };
  const Case cases[] = {{1, 3, 2, 1}, {1, 3, 1, 2}, {1, 2, 2, 1}, {1, 6, -1, 1},
                        {2, 7, 0, 7}, {3, 4, 3, 3}, {4, 9, 2, 7}};
  for (const Case& c : cases) {
    octree_treetop::NodeInfo t;
    t.key = MortonCode::fromCoordinates(0, 0, 0, c.keyLevel);
    t.maxLevel = c.maxLevel;
    EXPECT_EQ(treetopStartLevel(t, c.ctf), c.start) << int(c.keyLevel) << " " << int(c.maxLevel) << " " << c.ctf;
  }
}

TEST(CoarseToFineTest, FirstFitBatches) {
  auto treetop = [](std::uint8_t start, std::uint8_t max, std::vector<std::uint64_t> counts) {
    octree_treetop::NodeInfo t;
    t.startLevel = start;
    t.maxLevel = max;
    t.levelCellCounts = std::move(counts);
    return t;
  };
  struct Case {
    std::vector<octree_treetop::NodeInfo> treetops;
    std::uint8_t level;
    std::uint32_t budget;
    std::vector<std::vector<int>> batches;
  };
  const Case cases[] = {
      {{treetop(3, 3, {6}), treetop(3, 3, {5}), treetop(3, 3, {4})}, 3, 10, {{0, 2}, {1}}},
      {{treetop(3, 3, {11}), treetop(3, 3, {5}), treetop(3, 3, {5})}, 3, 10, {{0}, {1, 2}}},
      // Counts are taken at the level; treetops not computed at it stay out.
      {{treetop(2, 4, {50, 9, 3}), treetop(3, 3, {8}), treetop(4, 5, {1, 1}), treetop(1, 2, {4, 2})}, 3, 10, {{0}, {1}}},
      {{treetop(2, 4, {50, 9, 3}), treetop(3, 3, {8}), treetop(1, 2, {4, 2})}, 2, 10, {{0, 2}}},
      {{}, 0, 10, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(packTreetopBatches(c.treetops, c.level, c.budget), c.batches);
}

// Records of levels 6, 5, 6, 5 come out as 5, 5, 6, 6 in read order within the treetop; the next
// treetop keeps its positions; the count lists follow.
TEST(CoarseToFineTest, ReorderGroupsByLevelAndCounts) {
  korvenda::test::TempDir dir;
  const std::string in = dir.filePath("in.bin").toStdString(), out = dir.filePath("out.bin").toStdString();
  const MortonCode base = MortonCode::fromCoordinates(0, 0, 0, 4);
  const std::vector<MortonCode> keys = {base.child(0).child(0), base.child(1), base.child(0).child(1),
                                        base.child(2), MortonCode::fromCoordinates(1, 0, 0, 3)};
  writeLeaves(in, keys);
  std::vector<octree_treetop::NodeInfo> treetops(2);
  treetops[0].key = base;
  treetops[0].levelCellCounts = treetops[0].levelNodeCounts = {4};
  treetops[0].firstNode = 0;
  treetops[0].endNode = 4;
  treetops[0].maxLevel = 6;
  treetops[0].startLevel = 4;
  treetops[1].key = keys[4];
  treetops[1].levelCellCounts = treetops[1].levelNodeCounts = {1};
  treetops[1].firstNode = treetops[1].endNode = 4;
  treetops[1].endNode = 5;
  treetops[1].maxLevel = treetops[1].startLevel = 3;
  reorderNodesByLevel(in, out, treetops);
  NodeFileReader<CompactNodeRecord> reader(out);
  std::vector<MortonCode> order;
  CompactNodeRecord r;
  while (reader.next(r)) order.push_back(r.key);
  EXPECT_EQ(order, (std::vector<MortonCode>{keys[1], keys[3], keys[0], keys[2], keys[4]}));
  // The counts assume complete sibling groups (two level-6 leaves make no eighth of a parent).
  EXPECT_EQ(treetops[0].levelCellCounts, (std::vector<std::uint64_t>{4, 2, 0}));
  EXPECT_EQ(treetops[0].levelNodeCounts, (std::vector<std::uint64_t>{4, 2, 0}));
  EXPECT_EQ(treetops[1].levelCellCounts, (std::vector<std::uint64_t>{1}));

  std::filesystem::create_directory(dir.filePath("folder").toStdString());
  EXPECT_EQ(message([&] { reorderNodesByLevel(in, dir.filePath("folder").toStdString(), treetops); }),
            "Could not write nodes to file");
}

// Nothing spawned: the walk runs level 0 only, forms no batch, and gives five progress steps.
TEST(CoarseToFineTest, NoTreetopsRunsLevelZeroOnly) {
  FusionRun run;
  CountingProgress progress;
  run.fusion->options.progress = &progress;
  run.fusion->options.bbox_min = Eigen::Vector3f::Zero();
  run.fusion->options.bbox_max = Eigen::Vector3f::Ones();
  testing::internal::CaptureStdout();
  run.fusion->runCoarseToFine();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(run.fusion->treetops.empty());
  EXPECT_EQ(progress.current(), 5);
  EXPECT_EQ(progress.total(), 5);
  EXPECT_NE(out.find("treetop leaf nodes: 0\n"), std::string::npos);
  EXPECT_NE(out.find("level: 0\n"), std::string::npos);
  EXPECT_EQ(out.find("level: 1\n"), std::string::npos);
  EXPECT_NE(out.find("runCoarseToFine()"), std::string::npos);
  EXPECT_EQ(run.solver->calls(), std::vector<std::string>{"selectDevice 0"});
}

// Treetops of different depths: at each level only the treetops computed at it are batched, and
// a treetop that ended at a coarser level keeps its previous files of that level.
TEST(CoarseToFineTest, WalkKeepsFilesOfFinishedTreetops) {
  FusionRun run;
  const std::vector<MortonCode> leaves = analytic::balancedLeaves(analytic::sphere({0.3, 0.3, 0.3}, 0.2), 5);
  prepareTreetops(*run.fusion, leaves, 200, 1);
  auto& treetops = run.fusion->treetops;
  std::uint8_t maxLevel = 0, minMax = 32;
  for (const auto& t : treetops) {
    maxLevel = std::max(maxLevel, t.maxLevel);
    minMax = std::min(minMax, t.maxLevel);
  }
  ASSERT_LT(minMax, maxLevel) << "the fixture needs treetops of different depths";
  run.fusion->options.max_voxels_in_memory = 200;
  TimingReport timing;
  testing::internal::CaptureStdout();
  run.fusion->walkLevels(timing, maxLevel);
  testing::internal::GetCapturedStdout();
  for (std::size_t t = 0; t < treetops.size(); ++t) {
    SCOPED_TRACE(t);
    EXPECT_FALSE(run.exists(run.fusion->valueFilePath(true, false, t)));
    std::ifstream in(run.fusion->valueFilePath(false, false, t), std::ios::binary);
    std::vector<ValueRecord> records;
    ValueRecord r;
    while (r.read(in)) records.push_back(r);
    ASSERT_EQ(records.size(), treetops[t].nodeCount()) << "the values of the treetop's deepest level";
    for (std::size_t i = 0; i < records.size(); ++i) EXPECT_EQ(records[i].key, leaves[treetops[t].firstNode + i]);
  }
  std::size_t batches = 0, parts = 0;
  for (const std::string& call : run.solver->calls()) {
    batches += call == "beginBatch";
    parts += call.rfind("addPart", 0) == 0;
  }
  std::size_t expectedParts = 0;
  for (const auto& t : treetops) expectedParts += std::size_t(t.maxLevel - t.startLevel + 1);
  EXPECT_EQ(parts, expectedParts);
  EXPECT_LT(batches, parts) << "small treetops share batches";
  for (const char* stage : {"load part", "integrate + initialize", "optimize", "store to files"})
    EXPECT_EQ(timing.stages.count(stage), 1u) << stage;
}

// Eight treetops of level 1 over a uniform level-2 octree, computed at levels 1 and 2.
struct BatchRun : FusionRun {
  explicit BatchRun(Sources sources = {}) : FusionRun(std::move(sources)) {
    prepareTreetops(*fusion, uniformLeaves(2), 8, -1);
  }
  std::vector<std::string> batch(const std::vector<int>& indices, std::uint8_t level) {
    TimingReport timing;
    testing::internal::CaptureStdout();
    try {
      fusion->processTreetopBatch(indices, level, timing, 2);
    } catch (...) {
      testing::internal::GetCapturedStdout();
      throw;
    }
    testing::internal::GetCapturedStdout();
    return solver->calls();
  }
};

TEST(TreetopBatchTest, FreshThenContinuedParts) {
  BatchRun run;
  EXPECT_EQ(run.batch({1, 4}, 1),
            (std::vector<std::string>{"beginBatch", "addPart 1", "addPart 1", "createIntegration", "applyWeightsToBins",
                                      "uploadNeighbors 0", "uploadNeighbors 1", "initialize 0 1", "optimize",
                                      "download 0", "download 1", "endBatch"}));
  for (const int t : {1, 4}) {
    EXPECT_EQ(std::filesystem::file_size(run.fusion->valueFilePath(true, false, std::size_t(t))), 37u);
    std::filesystem::rename(run.fusion->valueFilePath(true, false, std::size_t(t)),
                            run.fusion->valueFilePath(false, false, std::size_t(t)));
    std::filesystem::rename(run.fusion->valueFilePath(true, true, std::size_t(t)),
                            run.fusion->valueFilePath(false, true, std::size_t(t)));
  }
  // Level 2: treetop 1 resumes; its face neighbours 0, 3 and 5 supply their level-1 boundary files.
  for (const int t : {0, 3, 5}) {
    run.solver = std::make_shared<RecordingSolver>();
    run.fusion->solver = run.solver;
    run.batch({t}, 1);
    std::filesystem::rename(run.fusion->valueFilePath(true, true, std::size_t(t)),
                            run.fusion->valueFilePath(false, true, std::size_t(t)));
  }
  run.solver = std::make_shared<RecordingSolver>();
  run.fusion->solver = run.solver;
  EXPECT_EQ(run.batch({1}, 2),
            (std::vector<std::string>{"beginBatch", "addPart 11", "createIntegration", "applyWeightsToBins",
                                      "uploadNeighbors 0", "initialize", "uploadValues 0", "optimize", "download 0",
                                      "endBatch"}))
      << "8 own voxels and the one level-1 cell of each face neighbour";
}

TEST(TreetopBatchTest, RayVotesUploadedBeforeTheConnectivity) {
  korvenda::test::TempDir dir;
  BatchRun run({emptyWorkspace(dir.path().toStdString()), std::make_shared<FakeRaySource>(downwardRays())});
  const auto calls = run.batch({0, 1}, 1);
  EXPECT_EQ(calls, (std::vector<std::string>{"beginBatch", "addPart 1", "addPart 1", "createIntegration",
                                             "uploadRayVotes 0", "uploadRayVotes 1", "mergeRayVotes",
                                             "applyWeightsToBins", "uploadNeighbors 0", "uploadNeighbors 1",
                                             "initialize 0 1", "optimize", "download 0", "download 1", "endBatch"}));
}

// The GPU instance taking the host road (no device): the ray votes are set aside before the views.
struct HostFusion : Fusion {
  using Fusion::Fusion;
  bool onDevice() const override { return false; }
};

// On the device the views vote while the rays are traced; on the host both vote into NodeData, so
// the rays finish and are set aside first. The merge follows the last view on both roads.
TEST(TreetopBatchTest, RayVotesSetAsideBeforeTheViewsOnTheHost) {
  korvenda::test::TempDir views;
  const auto workspace = sphereScene::makeSphereWorkspace(views.path().toStdString(), 4);
  for (const bool device : {true, false}) {
    SCOPED_TRACE(device ? "device" : "host");
    const Sources sources = {workspace, std::make_shared<FakeRaySource>(downwardRays())};
    BatchRun run(sources);
    if (!device) {
      run.fusion = std::make_unique<HostFusion>(sources, run.folder);
      run.fusion->solver = run.solver;
      prepareTreetops(*run.fusion, uniformLeaves(2), 8, -1);
    }
    run.fusion->scene_min = Eigen::Vector3f::Constant(-1.5f);
    run.fusion->root_size = 3.f;
    const auto calls = run.batch({0, 7}, 1);
    const auto at = [&calls](const std::string& s) { return std::find(calls.begin(), calls.end(), s) - calls.begin(); };
    std::ptrdiff_t firstView = -1, lastView = -1;
    for (std::size_t i = 0; i < calls.size(); ++i)
      if (calls[i].rfind("integrateView", 0) == 0) {
        if (firstView < 0) firstView = std::ptrdiff_t(i);
        lastView = std::ptrdiff_t(i);
      }
    ASSERT_GE(firstView, 0) << "the views reach the batch";
    ASSERT_LT(at("uploadRayVotes 1"), std::ptrdiff_t(calls.size()));
    EXPECT_EQ(at("uploadRayVotes 1") < firstView, !device);
    EXPECT_LT(lastView, at("mergeRayVotes"));
  }
}

// On the host the rays end before any view is read: a ray failure or a stop there ends the batch
// with no view integrated and no value file.
TEST(TreetopBatchTest, HostRayFailureComesBeforeTheViews) {
  korvenda::test::TempDir views;
  const auto workspace = sphereScene::makeSphereWorkspace(views.path().toStdString(), 4);
  CountingProgress progress;
  const std::pair<std::function<void()>, std::string> cases[] = {
      {[] { throw std::runtime_error("ray failure"); }, "ray failure"}, {[&progress] { progress.stop = true; }, "stopped"}};
  for (const auto& [hook, text] : cases) {
    SCOPED_TRACE(text);
    progress.stop = false;
    const Sources sources = {workspace, std::make_shared<HookedRaySource>(downwardRays(), hook)};
    BatchRun run(sources);
    run.fusion = std::make_unique<HostFusion>(sources, run.folder);
    run.fusion->solver = run.solver;
    prepareTreetops(*run.fusion, uniformLeaves(2), 8, -1);
    run.fusion->scene_min = Eigen::Vector3f::Constant(-1.5f);
    run.fusion->root_size = 3.f;
    run.fusion->run_progress = &progress;
    EXPECT_EQ(message([&] { run.batch({0, 7}, 1); }), text);
    for (const std::string& call : run.solver->calls()) {
      EXPECT_NE(call.rfind("integrateView", 0), 0u) << call;
      EXPECT_NE(call.rfind("uploadRayVotes", 0), 0u) << call;
    }
    EXPECT_FALSE(run.exists(run.fusion->valueFilePath(true, false, 0)));
  }
}

TEST(TreetopBatchTest, RayAndViewFailures) {
  korvenda::test::TempDir views;
  const std::string viewFolder = views.path().toStdString();
  const auto workspace = sphereScene::makeSphereWorkspace(viewFolder, 4);
  CountingProgress progress;
  struct Case {
    std::string name;
    bool viewError;
    std::function<void()> rayHook;
    std::string text;
    std::optional<bool> viewsSeen;  // unset: the views run beside the rays, so a stop may come first
  };
  const Case cases[] = {
      {"ray failure after the views", false, [] { throw std::runtime_error("ray failure"); }, "ray failure", true},
      {"view failure wins", true, [] { throw std::runtime_error("ray failure"); }, "view failure", true},
      {"stop in the ray thread", false, [&progress] { progress.stop = true; }, "stopped", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    progress.stop = false;
    BatchRun run({workspace, std::make_shared<HookedRaySource>(downwardRays(), c.rayHook)});
    run.fusion->scene_min = Eigen::Vector3f::Constant(-1.5f);
    run.fusion->root_size = 3.f;
    run.fusion->run_progress = &progress;
    run.solver->viewError = c.viewError;
    EXPECT_EQ(message([&] { run.batch({0, 7}, 1); }), c.text);
    const auto calls = run.solver->calls();
    if (c.viewsSeen)
      EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string& s) { return s.rfind("integrateView", 0) == 0; }) > 0,
                *c.viewsSeen);
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "uploadRayVotes 0"), calls.end());
    EXPECT_FALSE(run.exists(run.fusion->valueFilePath(true, false, 0)));
  }
}

}  // namespace
