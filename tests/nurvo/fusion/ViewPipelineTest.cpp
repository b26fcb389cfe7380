// The per-view pipeline: culling, loading, pyramids and their cache, flow control and errors.
#include "nurvo/fusion/detail/ViewPipeline.h"

#include "camera/mvg/geometry/Frustum.h"
#include "nurvo/fusion/AdaptiveMeshFusion.h"
#include "nurvo/fusion/SourceViews.h"
#include "tests/common/TestHelpers.h"
#include "tests/nurvo/fusion/SphereWorkspace.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

namespace {

TEST(ViewPipelineTest, BoxAgainstFrustumPlanes) {
  mvg::geometry::Frustum frustum;
  frustum.planes = {Eigen::Vector4d(1, 0, 0, 0), Eigen::Vector4d(0, -1, 0, 2)};  // x >= 0, y <= 2
  struct Case {
    Eigen::Vector3f min, max;
    bool outside;
  };
  const Case cases[] = {
      {{-2, -1, -1}, {0, 1, 1}, false},       // touching x = 0 counts as visible
      {{-2, -1, -1}, {-0.001f, 1, 1}, true},  // just behind it
      {{-2, -1, -1}, {5, 1, 1}, false},       // straddling
      {{1, 2, 0}, {2, 3, 1}, false},          // touching y = 2 from outside
      {{1, 2.5f, 0}, {2, 3, 1}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(boxOutsideFrustum(frustum, c.min, c.max), c.outside) << c.min.transpose();
  EXPECT_FALSE(boxOutsideFrustum(mvg::geometry::Frustum(), {0, 0, 0}, {1, 1, 1})) << "no planes: inside";
}

class PipelineTest : public testing::Test {
 protected:
  void SetUp() override {
    workspace = sphereScene::makeSphereWorkspace(folder(), 6);
    for (std::int32_t v = 0; v < 6; ++v) tasks.push_back({3, workspace, v});
  }
  std::string folder() const { return dir.path().toStdString(); }

  struct Run {
    std::vector<PipelineViewData> consumed;
    int notified = 0;
    std::string err;
  };
  Run run(bool usePyramids, const std::vector<Eigen::Vector3f>* mins = nullptr,
          const std::vector<Eigen::Vector3f>* maxs = nullptr) {
    Run r;
    std::mutex mutex;
    testing::internal::CaptureStderr();
    runViewPipeline(
        tasks, folder(), false, true, 3,
        [&] {
          std::lock_guard<std::mutex> lock(mutex);
          ++r.notified;
        },
        [&](const PipelineViewData& data) { r.consumed.push_back(data); }, usePyramids, mins, maxs);
    r.err = testing::internal::GetCapturedStderr();
    std::sort(r.consumed.begin(), r.consumed.end(), [](const auto& a, const auto& b) {
      return a.view->C.x() + 10 * a.view->C.y() < b.view->C.x() + 10 * b.view->C.y();
    });
    return r;
  }

  korvenda::test::TempDir dir;
  std::shared_ptr<Workspace> workspace;
  std::vector<WorkspaceViewTask> tasks;
};

TEST_F(PipelineTest, EmptyTaskList) {
  tasks.clear();
  const Run r = run(true);
  EXPECT_TRUE(r.consumed.empty());
  EXPECT_EQ(r.notified, 0);
}

TEST_F(PipelineTest, WithoutBoxesEveryViewIsLoaded) {
  const Run r = run(false);
  ASSERT_EQ(r.consumed.size(), 6u);
  for (const PipelineViewData& d : r.consumed) {
    EXPECT_TRUE(d.visibleTreetops.empty());
    EXPECT_EQ(d.view->depth.Width(), sphereScene::kWidth);
    EXPECT_FALSE(d.pyramid);
    EXPECT_FALSE(d.pyramidPath);
  }
  EXPECT_EQ(r.notified, 12) << "once after loading, once after consuming";
  EXPECT_FALSE(std::filesystem::exists(folder() + "/mipmaps")) << "no pyramids: no cache folder";
  EXPECT_EQ(r.err, "");
}

TEST_F(PipelineTest, BoxesCullViews) {
  // Box 0 holds the sphere; box 1 lies far out behind camera 0, seen by the cameras opposite.
  const Eigen::Vector3f c0 = workspace->views[0].C;
  const std::vector<Eigen::Vector3f> mins = {{-1, -1, -1}, c0 * 3 - Eigen::Vector3f::Constant(0.1f)};
  const std::vector<Eigen::Vector3f> maxs = {{1, 1, 1}, c0 * 3 + Eigen::Vector3f::Constant(0.1f)};
  Run r = run(false, &mins, &maxs);
  ASSERT_EQ(r.consumed.size(), 6u);
  for (const PipelineViewData& d : r.consumed) {
    std::size_t v = 0;
    while (!workspace->views[v].C.isApprox(d.view->C, 1e-4f)) ++v;
    const bool seesFarBox = !boxOutsideFrustum(viewFrustum(workspace->views[v]), mins[1], maxs[1]);
    EXPECT_EQ(d.visibleTreetops, seesFarBox ? (std::vector<std::uint32_t>{0, 1}) : (std::vector<std::uint32_t>{0}));
  }
  // Only the far box: the views that cannot see it are neither loaded nor consumed.
  const std::vector<Eigen::Vector3f> farMin = {mins[1]}, farMax = {maxs[1]};
  r = run(false, &farMin, &farMax);
  EXPECT_LT(r.consumed.size(), 6u);
  EXPECT_GT(r.consumed.size(), 0u);
  EXPECT_EQ(r.notified, int(2 * r.consumed.size()));
  // Empty box lists cull every view.
  const std::vector<Eigen::Vector3f> empty;
  r = run(false, &empty, &empty);
  EXPECT_TRUE(r.consumed.empty());
  EXPECT_EQ(r.notified, 0);
}

TEST_F(PipelineTest, PyramidsAreBuiltCachedAndReused) {
  Run r = run(true);
  ASSERT_EQ(r.consumed.size(), 6u);
  for (const PipelineViewData& d : r.consumed) {
    ASSERT_TRUE(d.pyramid);
    EXPECT_EQ(d.pyramid->size(), 3u);
    ASSERT_TRUE(d.pyramidPath);
    EXPECT_TRUE(std::filesystem::exists(*d.pyramidPath));
  }
  const std::string view0 = folder() + "/mipmaps/3_view0.png_pyramid.bin";
  EXPECT_TRUE(std::any_of(r.consumed.begin(), r.consumed.end(),
                          [&](const PipelineViewData& d) { return *d.pyramidPath == view0; }));
  EXPECT_EQ(r.notified, 18) << "load, pyramid and consume";

  // The second run reads the cache: no depth map is needed and nothing is written.
  for (std::int32_t v = 0; v < 6; ++v) std::filesystem::remove(workspace->depthMapPath(v, false));
  const auto stamp = std::filesystem::last_write_time(*r.consumed[0].pyramidPath);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const Run again = run(true);
  ASSERT_EQ(again.consumed.size(), 6u);
  for (const PipelineViewData& d : again.consumed) {
    EXPECT_EQ(d.view->depth.size(), 0);
    ASSERT_TRUE(d.pyramid);
    EXPECT_EQ(d.pyramid->size(), 3u);
  }
  EXPECT_EQ(std::filesystem::last_write_time(*r.consumed[0].pyramidPath), stamp);
  EXPECT_EQ(again.notified, 12);
  EXPECT_EQ(again.err, "");
}

TEST_F(PipelineTest, AFailingViewIsReportedAndSkipped) {
  std::filesystem::remove(workspace->depthMapPath(2, false));
  tasks = {tasks[2]};
  const Run r = run(false);
  EXPECT_TRUE(r.consumed.empty());
  EXPECT_EQ(r.notified, 1);
  EXPECT_EQ(r.err.substr(r.err.rfind("Failed")), "Failed to load view (" + workspace->depthMapPath(2, false, true) + ")\n");
}

TEST_F(PipelineTest, AtMostFourViewsAlive) {
  // Notifications from the load stage open a view, the one after the consumer closes it.
  std::atomic<int> alive{0}, most{0};
  thread_local bool closing = false;
  int consumed = 0;
  runViewPipeline(
      tasks, folder(), false, true, 1,
      [&] {
        if (closing) {
          closing = false;
          --alive;
          return;
        }
        const int now = ++alive;
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
      },
      [&](const PipelineViewData&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        ++consumed;
        closing = true;
      },
      false, nullptr, nullptr);
  EXPECT_EQ(consumed, 6);
  EXPECT_LE(most.load(), 4);
  EXPECT_GE(most.load(), 2) << "views are prepared while the consumer works";
}

TEST_F(PipelineTest, ConsumerExceptionLeavesThePipeline) {
  int calls = 0;
  EXPECT_THROW(runViewPipeline(
                   tasks, folder(), false, true, 1, [] {},
                   [&](const PipelineViewData&) {
                     ++calls;
                     throw std::runtime_error("integration failed");
                   },
                   false, nullptr, nullptr),
               std::runtime_error);
  EXPECT_EQ(calls, 1);
}

TEST_F(PipelineTest, IntegrateViewsAsync) {
  AdaptiveMeshFusion<OptimizationMethod::TGV, true> fusion(std::shared_ptr<MeshFusionInputSource>(workspace),
                                                           folder());
  const std::vector<Eigen::Vector3f> mins = {{-1, -1, -1}, {-1, -1, -1}, {5, 5, 5}};
  const std::vector<Eigen::Vector3f> maxs = {{1, 1, 1}, {1, 1, 1}};
  try {
    fusion.integrateViewsAsync([](const SrcView&, const std::vector<std::uint32_t>&) {}, mins, maxs);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "integrateViewsAsync min and max of treetops dont have the same nr of elements");
  }
  const std::vector<Eigen::Vector3f> two = {mins[0], mins[1]};
  int views = 0;
  fusion.integrateViewsAsync(
      [&](const SrcView& view, const std::vector<std::uint32_t>& visible) {
        ++views;
        EXPECT_EQ(view.depth.Width(), sphereScene::kWidth);
        EXPECT_EQ(visible, (std::vector<std::uint32_t>{0, 1}));
      },
      two, maxs);
  EXPECT_EQ(views, 6);
  EXPECT_FALSE(std::filesystem::exists(folder() + "/mipmaps")) << "the integration never uses pyramids";
}

}  // namespace
