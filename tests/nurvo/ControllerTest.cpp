#include "nurvo/ControllerImpl.h"

#include "camera/mvg/image/ImageIo.h"
#include "nurvo/AbstractProgress.h"
#include "nurvo/View.h"
#include "nurvo/ViewMaps.h"
#include "tests/common/TestHelpers.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <thread>

namespace {

using korvenda::test::TempDir;

constexpr int kWidth = 8;
constexpr int kHeight = 6;

// What the scripted solver saw of one solve.
struct SolveRecord
{
    int view = -1;
    std::size_t sources = 0;
    NURVOOptions options;
};

// The script of the fake solver: a view is known by its depthMin (view + 1).
struct Script
{
    std::mutex mutex;
    std::vector<SolveRecord> solves;
    int failView = -1;
    int sleepMs = 0;
    float depth = 2.f;
};
Script *script = nullptr;

class FakeSolver
{
public:
    using Options = NURVOOptions;

    FakeSolver(std::shared_ptr<RefView> ref, std::vector<std::shared_ptr<SrcView>> sources, const Options &options,
               AbstractProgress *)
        : ref(std::move(ref)), sources(std::move(sources)), options(options)
    {
    }

    bool run()
    {
        const int view = static_cast<int>(options.depthMin) - 1;
        std::cout << "solve " + std::to_string(view) + " begin\n" << std::flush;
        for (const auto &source : sources)
            EXPECT_TRUE(source && source->image.Width() == kWidth);
        std::this_thread::sleep_for(std::chrono::milliseconds(script->sleepMs));
        ref->depth.resize(kWidth, kHeight);
        ref->normal.resize(kWidth, kHeight);
        ref->depth.fill(script->depth);
        ref->normal.fill(Eigen::Vector3f(0.f, 0.f, -1.f));
        {
            std::lock_guard<std::mutex> lock(script->mutex);
            script->solves.push_back({view, sources.size(), options});
        }
        std::cout << "solve " + std::to_string(view) + " end\n" << std::flush;
        return view != script->failView;
    }

private:
    std::shared_ptr<RefView> ref;
    std::vector<std::shared_ptr<SrcView>> sources;
    Options options;
};

// The fake solver under device-like worker lists: none, and two workers.
class NoWorkerSolver : public FakeSolver
{
public:
    using FakeSolver::FakeSolver;
};
class TwoWorkerSolver : public FakeSolver
{
public:
    using FakeSolver::FakeSolver;
};

} // namespace

template <>
std::vector<std::int32_t> controllerWorkers<NoWorkerSolver>(const NURVOOptions &)
{
    return {};
}
template <>
std::vector<std::int32_t> controllerWorkers<TwoWorkerSolver>(const NURVOOptions &)
{
    return {0, 1};
}

namespace {

// Counts steps; checkCancel throws "stopped" from its stopAt-th call on.
class CountingProgress : public AbstractProgress
{
public:
    void checkCancel() override
    {
        if (++checks >= stopAt)
            throw std::runtime_error("stopped");
    }
    int checks = 0;
    int stopAt = 1 << 30;
};

class ControllerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        script = &scriptState;
        workspace = std::make_shared<Workspace>();
        workspace->imageFolder = dir.path().toStdString();
        workspace->workingFolder = workspace->imageFolder + "/data";
    }
    void TearDown() override { script = nullptr; }

    // Adds count views with images, each a reference view with sources
    // (the next two views), a depth range (view + 1, 100) and the centre (view, 0, 0).
    void addViews(int count)
    {
        for (int v = 0; v < count; ++v) {
            Workspace::ViewInfo info;
            info.imageName = "img" + std::to_string(v) + ".png";
            info.width = kWidth;
            info.height = kHeight;
            info.K << 4.f, 0.f, 4.f, 0.f, 4.f, 3.f, 0.f, 0.f, 1.f;
            info.C = Eigen::Vector3f(float(v), 0.f, 0.f);
            info.depthMin = float(v + 1);
            info.depthMax = 100.f;
            info.srcViews = {(v + 1) % count, (v + 2) % count};
            workspace->views.push_back(info);
            workspace->refViews.push_back(v);
            writeImage(v);
        }
    }
    void writeImage(int v)
    {
        std::vector<unsigned char> grey(kWidth * kHeight, static_cast<unsigned char>(40 + v));
        ASSERT_TRUE(mvg::image::WriteImage(workspace->imagePath(v), grey, kWidth, kHeight, 1));
    }
    bool exists(const std::string &path) { return QFile::exists(QString::fromStdString(path)); }
    std::vector<int> solvedViews()
    {
        std::vector<int> views;
        for (const auto &s : scriptState.solves)
            views.push_back(s.view);
        std::sort(views.begin(), views.end());
        return views;
    }

    TempDir dir;
    Script scriptState;
    std::shared_ptr<Workspace> workspace;
};

TEST_F(ControllerTest, AdmitsAtMostThreeViewsAndStepsOncePerView)
{
    addViews(8);
    scriptState.sleepMs = 20;
    Controller<FakeSolver> controller(workspace, NURVOOptions::stageValues());
    CountingProgress progress;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(controller.run(false, &progress));
    const std::string out = testing::internal::GetCapturedStdout();

    // Loaded (admitted) minus solved, along the log.
    std::istringstream lines(out);
    std::string line;
    int held = 0, most = 0, loaded = 0;
    while (std::getline(lines, line)) {
        if (line.find(") is incomplete") != std::string::npos) {
            ++loaded;
            most = std::max(most, ++held);
        } else if (line.find(" end") != std::string::npos)
            --held;
    }
    EXPECT_EQ(loaded, 8);
    EXPECT_EQ(most, 3);
    EXPECT_EQ(progress.total(), 8);
    EXPECT_EQ(progress.current(), 8);
    EXPECT_EQ(solvedViews(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    for (int v = 0; v < 8; ++v) {
        EXPECT_TRUE(exists(workspace->depthMapPath(v, false)));
        EXPECT_TRUE(exists(workspace->normalMapPath(v, false)));
    }
}

TEST_F(ControllerTest, EveryFateCostsOneStep)
{
    addViews(7);
    workspace->views[1].depthMin = 0.f;  // no depth range
    workspace->views[2].srcViews.clear(); // no sources
    QFile::remove(QString::fromStdString(workspace->imagePath(3)));
    workspace->views[3].srcViews = {0, 1}; // its image is missing: skipped
    workspace->views[5].srcViews = {3, 6}; // source 3 cannot load: compacted
    workspace->views[6].srcViews = {3};    // no loadable source left

    // View 4's maps are complete on disk: reused, boxed, not rewritten.
    QDir().mkpath(QString::fromStdString(workspace->workingFolder));
    auto stored = makeRefView(kWidth, kHeight, workspace->views[4].K);
    stored->depth.resize(kWidth, kHeight);
    stored->normal.resize(kWidth, kHeight);
    stored->depth.fill(0.f);
    stored->depth(0, 0) = 50.f; // pixel (0, 0) at depth 50: (-50, -37.5, 50) + C
    stored->normal.fill(Eigen::Vector3f(0.f, 0.f, -1.f));
    writeViewMaps(*workspace, 4, false, *stored);
    const QByteArray before = korvenda::test::readFile(QString::fromStdString(workspace->depthMapPath(4, false)));

    NURVOOptions options = NURVOOptions::stageValues();
    options.filterMinSources = 2;
    Controller<FakeSolver> controller(workspace, options);
    CountingProgress progress;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(controller.run(false, &progress));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("view 4 (img4.png) is complete\n"), std::string::npos);
    EXPECT_NE(out.find("view 0 (img0.png) is incomplete\n"), std::string::npos);

    EXPECT_EQ(progress.current(), 7);
    EXPECT_EQ(solvedViews(), (std::vector<int>{0, 5}));
    for (const auto &s : scriptState.solves)
        if (s.view == 5) {
            EXPECT_EQ(s.sources, 1u);
            EXPECT_EQ(s.options.filterMinSources, 1);
        }
    for (int v : {1, 2, 3, 6})
        EXPECT_FALSE(exists(workspace->depthMapPath(v, false))) << v;
    EXPECT_EQ(korvenda::test::readFile(QString::fromStdString(workspace->depthMapPath(4, false))), before);

    // Box: views 0 and 5 at depth 2 over the whole image, view 4's single point.
    Eigen::Vector3f minimum, maximum;
    controller.getAABB(minimum, maximum);
    EXPECT_FLOAT_EQ(minimum.x(), 4.f - 50.f);
    EXPECT_FLOAT_EQ(minimum.y(), -37.5f);
    EXPECT_FLOAT_EQ(maximum.x(), 5.f + 2.f * 7.f / 4.f - 2.f);
    EXPECT_FLOAT_EQ(maximum.z(), 50.f);
}

TEST_F(ControllerTest, GeometricPassDoublesTheTotalAndKeepsItsSwitches)
{
    addViews(3);
    NURVOOptions options = NURVOOptions::stageValues();
    options.geometricConsistency = true;
    options.filterGeometricConsistency = true;
    Controller<FakeSolver> controller(workspace, options);
    CountingProgress progress;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(controller.run(true, &progress));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(progress.total(), 6);
    EXPECT_EQ(progress.current(), 6);
    ASSERT_EQ(scriptState.solves.size(), 6u);
    int photometric = 0;
    for (const auto &s : scriptState.solves) {
        EXPECT_EQ(s.options.geometricConsistency, s.options.filterGeometricConsistency);
        photometric += s.options.geometricConsistency ? 0 : 1;
    }
    EXPECT_EQ(photometric, 3);
    for (int v = 0; v < 3; ++v)
        EXPECT_TRUE(exists(workspace->depthMapPath(v, true)));

    // A second run reuses both passes.
    scriptState.solves.clear();
    testing::internal::CaptureStdout();
    ASSERT_TRUE(controller.run(true, nullptr));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(scriptState.solves.empty());
    EXPECT_EQ(out.find("incomplete"), std::string::npos);
}

TEST_F(ControllerTest, SourceLimitTakesTheFirstCandidates)
{
    addViews(31);
    workspace->refViews = {0, 1};
    workspace->views[0].srcViews.clear();
    for (int v = 1; v <= 30; ++v)
        workspace->views[0].srcViews.push_back(v);
    workspace->views[1].srcViews = {2, 3, 4, 5, 6};
    NURVOOptions options = NURVOOptions::stageValues();
    options.filterMinSources = 10;
    Controller<FakeSolver> controller(workspace, options);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(controller.run(false, nullptr));
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(scriptState.solves.size(), 2u);
    for (const auto &s : scriptState.solves) {
        EXPECT_EQ(s.sources, s.view == 0 ? 20u : 5u);
        EXPECT_EQ(s.options.filterMinSources, 10 / (s.view == 0 ? 1 : 2));
    }

    scriptState.solves.clear();
    options.maxSourceViews = 0;
    Controller<FakeSolver> none(std::make_shared<Workspace>(*workspace), options);
    QDir(QString::fromStdString(workspace->workingFolder)).removeRecursively();
    testing::internal::CaptureStdout();
    ASSERT_TRUE(none.run(false, nullptr));
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(scriptState.solves.empty());
}

TEST_F(ControllerTest, SolverFailureEndsThePassWithItsMessage)
{
    addViews(5);
    workspace->refViews = {0, 1, 2, 3, 4};
    scriptState.failView = 2;
    Controller<FakeSolver> controller(workspace, NURVOOptions::stageValues());
    testing::internal::CaptureStdout();
    EXPECT_FALSE(controller.run(true, nullptr));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(controller.failure(), "Depth map creation failed for: 2");
    EXPECT_FALSE(exists(workspace->depthMapPath(2, false)));
    for (int v = 0; v < 5; ++v)
        EXPECT_FALSE(exists(workspace->depthMapPath(v, true)));
}

TEST_F(ControllerTest, StopLeavesTheRunAsAStop)
{
    addViews(6);
    Controller<FakeSolver> controller(workspace, NURVOOptions::stageValues());
    CountingProgress progress;
    progress.stopAt = 3;
    testing::internal::CaptureStdout();
    try {
        controller.run(false, &progress);
        ADD_FAILURE() << "no stop";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "stopped");
        EXPECT_EQ(dynamic_cast<const nurvo::DepthMapFailure *>(&e), nullptr);
    }
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(progress.current(), 2);
    int stored = 0;
    for (int v = 0; v < 6; ++v)
        stored += exists(workspace->depthMapPath(v, false)) ? 1 : 0;
    EXPECT_EQ(stored, 2);
}

TEST_F(ControllerTest, WorkingFolderIsMadeOneLevelDeep)
{
    addViews(1);
    workspace->views[0].srcViews.clear();
    workspace->workingFolder = workspace->imageFolder + "/data/";
    Controller<FakeSolver> controller(workspace, NURVOOptions::stageValues());
    testing::internal::CaptureStdout();
    EXPECT_TRUE(controller.run(false, nullptr));
    EXPECT_TRUE(controller.run(false, nullptr));
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(QDir(QString::fromStdString(workspace->workingFolder)).exists());

    workspace->workingFolder = workspace->imageFolder + "/missing/data";
    CountingProgress progress;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(controller.run(false, &progress));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Can not create working folder (" + workspace->workingFolder + ").\n");
    EXPECT_EQ(progress.total(), 0);
}

TEST_F(ControllerTest, WorkerListSetsTheLimitAndTheSlots)
{
    addViews(10);
    scriptState.sleepMs = 20;
    Controller<TwoWorkerSolver> two(workspace, NURVOOptions::stageValues());
    testing::internal::CaptureStdout();
    ASSERT_TRUE(two.run(false, nullptr));
    const std::string out = testing::internal::GetCapturedStdout();
    std::istringstream lines(out);
    std::string line;
    int held = 0, most = 0, solving = 0, together = 0;
    while (std::getline(lines, line)) {
        if (line.find(") is incomplete") != std::string::npos)
            most = std::max(most, ++held);
        else if (line.find(" begin") != std::string::npos)
            together = std::max(together, ++solving);
        else if (line.find(" end") != std::string::npos) {
            --held;
            --solving;
        }
    }
    EXPECT_LE(most, 6);
    EXPECT_GT(most, 3);
    EXPECT_EQ(together, 2);
    std::set<int> workerSlots;
    for (const auto &s : scriptState.solves)
        workerSlots.insert(s.options.slot);
    EXPECT_EQ(workerSlots, (std::set<int>{0, 1}));

    // Without workers: the folder and the total are set up, then "no_active_workers".
    workspace->workingFolder = workspace->imageFolder + "/other";
    Controller<NoWorkerSolver> none(workspace, NURVOOptions::stageValues());
    CountingProgress progress;
    try {
        none.run(false, &progress);
        ADD_FAILURE() << "no error";
    } catch (const std::logic_error &e) {
        EXPECT_STREQ(e.what(), "no_active_workers");
    }
    EXPECT_EQ(progress.total(), 10);
    EXPECT_TRUE(QDir(QString::fromStdString(workspace->workingFolder)).exists());
}

TEST(ControllerBoxTest, DepthMapBoxSkipsZeroAndNaN)
{
    Workspace::ViewInfo info;
    info.K << 2.f, 0.f, 1.f, 0.f, 2.f, 1.f, 0.f, 0.f, 1.f;
    info.R << 0.f, 1.f, 0.f, -1.f, 0.f, 0.f, 0.f, 0.f, 1.f; // camera x = world y
    info.C = Eigen::Vector3f(10.f, 20.f, 30.f);
    RefView view(3, 2, info.K);
    view.depth.resize(3, 2);
    view.depth.fill(0.f);
    view.depth(0, 0) = 2.f;                                        // camera (-1, -1, 2)
    view.depth(1, 2) = 4.f;                                        // camera (2, 0, 4)
    view.depth(0, 2) = std::numeric_limits<float>::quiet_NaN();
    Eigen::Vector3f minimum, maximum;
    nurvo::depthMapBox(info, view, minimum, maximum);
    // World = R^T X + C: (-y, x, z) + C.
    EXPECT_EQ(minimum, Eigen::Vector3f(10.f, 19.f, 32.f));
    EXPECT_EQ(maximum, Eigen::Vector3f(11.f, 22.f, 34.f));

    view.depth.fill(0.f);
    nurvo::depthMapBox(info, view, minimum, maximum);
    EXPECT_EQ(minimum, Eigen::Vector3f::Constant(std::numeric_limits<float>::max()));
}

} // namespace

namespace {

TEST(SolverThreadTest, KeepsOneThreadWithItsOpenMPCapAndRethrows)
{
    SolverThread thread(2);
    std::thread::id first, second;
    int team = 0;
    thread.run([&] {
        first = std::this_thread::get_id();
        team = omp_get_max_threads();
    });
    thread.run([&] { second = std::this_thread::get_id(); });
    EXPECT_EQ(team, 2);
    EXPECT_EQ(first, second);
    EXPECT_NE(first, std::this_thread::get_id());
    EXPECT_THROW(thread.run([] { throw std::runtime_error("stopped"); }), std::runtime_error);
    bool ran = false;
    thread.run([&] { ran = true; });
    EXPECT_TRUE(ran);
}

} // namespace
