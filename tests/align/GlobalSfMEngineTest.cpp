#include "align/global/GlobalSfMReconstructionEngine_RelativeMotions.h"
#include "tests/align/CycleSyncSolverScene.h"

#include <Eigen/Geometry>

#include <gtest/gtest.h>
#include <tbb/global_control.h>
#include <tbb/task_arena.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using mvg::IndexT;
using mvg::Pair;
using mvg::cameras::IntrinsicParameterType;
using mvg::sfm::GlobalSfMReconstructionEngine_RelativeMotions;

namespace {

constexpr double kDegrees = 180.0 / 3.14159265358979323846;

struct Stopped : std::runtime_error
{
    Stopped() : std::runtime_error("stopped") {}
};

// Records every restart; stops from the stopAt-th restart on (raising Stopped there when
// raiseAtRestart, like the driver's adapter), or once the count of phase stopPhase reaches
// stopAfter (inside a bundle adjustment).
class RecordingProgress : public mvg::system::C_Progress
{
public:
    std::vector<std::uint64_t> restarts;
    std::size_t stopAt = 0;
    bool raiseAtRestart = false;
    std::size_t stopPhase = 0;
    std::uint64_t stopAfter = 0;

    void restart(std::uint64_t expected, const std::string &message) override
    {
        EXPECT_TRUE(message.empty());
        restarts.push_back(expected);
        C_Progress::restart(expected, message);
        if (stopAt != 0 && restarts.size() >= stopAt)
        {
            mStopped = true;
            if (raiseAtRestart)
                throw Stopped();
        }
    }
    bool isCanceled() const override { return mStopped.load(); }

protected:
    void tick() override
    {
        if (stopPhase != 0 && restarts.size() == stopPhase && count() >= stopAfter)
            mStopped = true;
    }

private:
    std::atomic<bool> mStopped{false};
};

constexpr int kTinyViews = 8;

korvenda::test::SolverScene tinyScene()
{
    korvenda::test::SolverSceneOptions options;
    options.views = kTinyViews;
    options.strips = 2;
    options.pointsPerView = 60;
    options.wrongPairs = 0;
    options.wrongMatchShare = 0.1;
    return korvenda::test::makeSolverScene(options);
}

struct EngineRun
{
    bool ok = false;
    mvg::sfm::SfM_Data scene;
    mvg::sfm::Matches_Provider reduced;
};

EngineRun runEngine(const korvenda::test::SolverScene &input, mvg::system::C_Progress &progress,
              IntrinsicParameterType intrinsics = IntrinsicParameterType::ADJUST_ALL,
              const std::string &outputDirectory = std::string(), const std::string &report = std::string(),
              const std::set<IndexT> &locked = {})
{
    GlobalSfMReconstructionEngine_RelativeMotions engine(input.scene, outputDirectory, report);
    engine.AttachFeatureSource(&input.features);
    engine.AttachMatchSource(&input.matches);
    engine.intrinsic_refinement_options_ = intrinsics;
    engine.b_use_motion_prior_ = false;
    engine.ChooseRotationMethod(3);
    engine.ChooseTranslationMethod(4);
    engine.SetLockedIntrinsics(locked);
    EngineRun run;
    run.ok = engine.Process(&progress);
    run.scene = engine.Get_SfM_Data();
    run.reduced = engine.ReducedMatches();
    return run;
}

double median(std::vector<double> values)
{
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

std::string readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

std::pair<std::string, std::string> captured(const std::function<void()> &call)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    call();
    std::string out = testing::internal::GetCapturedStdout();
    return {out, testing::internal::GetCapturedStderr()};
}

} // namespace

// The 40-view scene: noise, wrong matches, two wholly wrong pairs and a distortion camera.
TEST(GlobalSfMEngineTest, ReconstructsTheSyntheticScene)
{
    korvenda::test::SolverSceneOptions options;
    options.views = 40;
    options.strips = 4;
    options.pointsPerView = 60;
    options.pixelNoise = 0.5;
    options.wrongMatchShare = 0.25;
    options.wrongPairs = 2;
    options.k1 = -0.08;
    const auto input = korvenda::test::makeSolverScene(options);

    RecordingProgress progress;
    EngineRun run;
    captured([&] { run = runEngine(input, progress); });
    ASSERT_TRUE(run.ok);

    // Every view of the bi-edge component is posed.
    std::set<IndexT> component;
    for (const auto &entry : run.reduced.pairWise_matches_)
    {
        component.insert(entry.first.first);
        component.insert(entry.first.second);
    }
    EXPECT_EQ(component.size(), 40u);
    for (IndexT id : component)
        EXPECT_TRUE(run.scene.poses.count(id)) << "view " << id << " has no pose";

    // Fit the reconstruction onto the truth by a similarity, then compare.
    Eigen::Matrix3Xd from(3, static_cast<Eigen::Index>(run.scene.poses.size()));
    Eigen::Matrix3Xd to(3, from.cols());
    Eigen::Index column = 0;
    for (const auto &[id, pose] : run.scene.poses)
    {
        from.col(column) = pose.center();
        to.col(column++) = input.trueCentres.at(id);
    }
    const Eigen::Matrix4d similarity = Eigen::umeyama(from, to, true);
    const double scale = std::cbrt(similarity.topLeftCorner<3, 3>().determinant());
    const Eigen::Matrix3d Q = similarity.topLeftCorner<3, 3>() / scale;
    std::vector<double> rotationErrors, centreErrors;
    for (const auto &[id, pose] : run.scene.poses)
    {
        const Eigen::Matrix3d &truth = input.source.truth.views[id].pose.rotation;
        rotationErrors.push_back(Eigen::AngleAxisd(truth.transpose() * pose.rotation() * Q.transpose()).angle() *
                                 kDegrees);
        const Eigen::Vector3d carried = similarity.topLeftCorner<3, 3>() * pose.center() +
                                        similarity.topRightCorner<3, 1>();
        centreErrors.push_back((carried - input.trueCentres.at(id)).norm());
    }
    double baselines = 0.0;
    for (const auto &entry : input.matches.pairWise_matches_)
        baselines += (input.trueCentres.at(entry.first.first) - input.trueCentres.at(entry.first.second)).norm();
    const double meanBaseline = baselines / static_cast<double>(input.matches.pairWise_matches_.size());

    EXPECT_LE(median(rotationErrors), 0.1);
    EXPECT_LE(median(centreErrors), 0.01 * meanBaseline);
    EXPECT_LE(korvenda::test::reprojectionRms(run.scene), 1.5 * options.pixelNoise);
    EXPECT_GT(run.scene.structure.size(), 500u);
}

// The restarts are the phase model of the driver's adapter: pose pairs, 0, 0, 43, 25, 25,
// 125 (only with refined intrinsics), 15. The phase model follows the refinement type alone: a
// locked camera stays constant within the refined phases.
TEST(GlobalSfMEngineTest, RestartsFollowThePhaseModel)
{
    auto input = tinyScene();
    // A second camera, a copy of the first, for every second view; it is locked below.
    input.scene.intrinsics[1].reset(input.scene.intrinsics.at(0)->clone());
    for (auto &[id, view] : input.scene.views)
        if (id % 2)
            view->id_intrinsic = 1;
    for (const bool fixed : {false, true})
    {
        SCOPED_TRACE(fixed ? "intrinsics fixed" : "intrinsics refined");
        RecordingProgress progress;
        EngineRun run;
        const auto [out, err] = captured([&] {
            run = runEngine(input, progress, fixed ? IntrinsicParameterType::NONE : IntrinsicParameterType::ADJUST_ALL,
                            std::string(), std::string(), {1});
        });
        ASSERT_TRUE(run.ok);
        EXPECT_EQ(run.scene.intrinsics.at(1)->getParams(), input.scene.intrinsics.at(1)->getParams());
        EXPECT_EQ(run.scene.intrinsics.at(0)->getParams() == input.scene.intrinsics.at(0)->getParams(), fixed);
        // Without a report only the checkpoints after stage T and at the end are printed around
        // the first; static poses list nothing between them.
        const auto line = [](int n) {
            return "<<<<<<<<<<<<<<<<<< Adjust: " + std::to_string(n) + " >>>>>>>>>>>>>>>>>>>>>\n";
        };
        for (const auto &[first, second] : {std::pair(573, 580), std::pair(601, 608), std::pair(733, 740)})
            EXPECT_NE(out.find(line(first) + line(second)), std::string::npos) << first;
        for (int absent : {625, 632, 661, 668})
            EXPECT_EQ(out.find(line(absent)), std::string::npos) << absent;
        std::vector<std::uint64_t> expected{run.reduced.pairWise_matches_.size(), 0, 0, 43, 25, 25, 125, 15};
        if (fixed)
            expected.erase(expected.begin() + 6);
        EXPECT_EQ(progress.restarts, expected);
        EXPECT_GT(progress.count(), 0u); // the final adjustment counted its iterations
    }
}

// A stop at any restart ends the run: by the adapter's exception when it raises one, else by a
// false result at the engine's next check (inside the relative pass, the translation solver, the
// structure stage or a bundle adjustment). One run per restart, each mode several times.
TEST(GlobalSfMEngineTest, StopsCleanlyAtEveryRestart)
{
    const auto input = tinyScene();
    for (std::size_t stopAt = 1; stopAt <= 8; ++stopAt)
    {
        const bool raise = stopAt == 2 || stopAt == 6 || stopAt == 8;
        SCOPED_TRACE("stop at restart " + std::to_string(stopAt) + (raise ? ", raised" : ", flagged"));
        RecordingProgress progress;
        progress.stopAt = stopAt;
        progress.raiseAtRestart = raise;
        bool threw = false;
        bool ok = true;
        captured([&] {
            try
            {
                ok = runEngine(input, progress).ok;
            }
            catch (const Stopped &)
            {
                threw = true;
            }
        });
        EXPECT_EQ(threw, raise);
        if (raise)
            EXPECT_EQ(progress.restarts.size(), stopAt);
        else
            EXPECT_FALSE(ok);
    }
}

// A stop while stage RT runs aborts that adjustment; Adjust then fails at its check.
TEST(GlobalSfMEngineTest, StopsInsideABundleAdjustment)
{
    const auto input = tinyScene();
    RecordingProgress progress;
    progress.stopPhase = 6;
    progress.stopAfter = 2;
    EngineRun run;
    const auto [out, err] = captured([&] { run = runEngine(input, progress); });
    EXPECT_FALSE(run.ok);
    EXPECT_NE(err.find("GlobalSfM:: Non-linear adjustment failure!"), std::string::npos);
    // RT aborted after its second iteration, so the KRT phase was entered with 0 and the run
    // ended at the check before the outlier removal, without a final stage.
    EXPECT_EQ(progress.count(), 0u);
    ASSERT_EQ(progress.restarts.size(), 7u);
    EXPECT_EQ(progress.restarts.back(), 0u);
    EXPECT_EQ(out.find("Outlier removal"), std::string::npos);
}

// Every stage, from the relative motions through the rotations and translations to the final
// adjustment, gives the same bits on 1 and on 8 threads, and again on a second run.
TEST(GlobalSfMEngineTest, GivesIdenticalResultsForAnyThreadCount)
{
    const auto input = tinyScene();
    const auto runOnThreads = [&](int threads) {
        const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
        tbb::task_arena arena(threads);
        RecordingProgress progress;
        EngineRun run;
        captured([&] { arena.execute([&] { run = runEngine(input, progress); }); });
        return run;
    };
    const EngineRun single = runOnThreads(1);
    ASSERT_TRUE(single.ok);
    ASSERT_FALSE(single.scene.poses.empty());
    for (int repeat = 0; repeat < 2; ++repeat)
    {
        SCOPED_TRACE("8 threads, run " + std::to_string(repeat + 1));
        const EngineRun eight = runOnThreads(8);
        ASSERT_TRUE(eight.ok);
        ASSERT_EQ(eight.scene.poses.size(), single.scene.poses.size());
        for (const auto &[id, pose] : single.scene.poses)
        {
            ASSERT_TRUE(eight.scene.poses.count(id)) << "pose " << id;
            const auto &other = eight.scene.poses.at(id);
            EXPECT_TRUE(pose.rotation() == other.rotation() && pose.center() == other.center()) << "pose " << id;
        }
        ASSERT_EQ(eight.scene.structure.size(), single.scene.structure.size());
        for (const auto &[id, landmark] : single.scene.structure)
        {
            ASSERT_TRUE(eight.scene.structure.count(id)) << "landmark " << id;
            EXPECT_TRUE(landmark.X == eight.scene.structure.at(id).X) << "landmark " << id;
        }
        for (const auto &[id, intrinsic] : single.scene.intrinsics)
            EXPECT_EQ(intrinsic->getParams(), eight.scene.intrinsics.at(id)->getParams()) << "intrinsic " << id;
    }
}

TEST(GlobalSfMEngineTest, RefusesANullProgressOrMissingProviders)
{
    const auto input = tinyScene();
    GlobalSfMReconstructionEngine_RelativeMotions engine(input.scene, std::string());
    mvg::system::C_Progress progress;
    EXPECT_THROW(engine.Process(&progress), std::invalid_argument);
    engine.AttachFeatureSource(&input.features);
    engine.AttachMatchSource(&input.matches);
    EXPECT_THROW(engine.Process(nullptr), std::invalid_argument);
}

// No pairs, and pairs that form a tree (every pair a bridge): nothing to reconstruct; the
// failed run still writes its report, without the statistics.
TEST(GlobalSfMEngineTest, FailsOnGraphsWithoutABiEdgeComponent)
{
    const auto input = tinyScene();
    auto empty = input;
    empty.matches.pairWise_matches_.clear();
    auto tree = input;
    tree.matches.pairWise_matches_.clear();
    for (const auto &entry : input.matches.pairWise_matches_)
        if (entry.first.second == entry.first.first + 1)
            tree.matches.pairWise_matches_.insert(entry);
    ASSERT_GE(tree.matches.pairWise_matches_.size(), 3u);

    struct Case
    {
        const char *name;
        const korvenda::test::SolverScene *scene;
        const char *out;
        const char *err;
    };
    for (const Case &c : {Case{"no pairs", &empty, "Invalid input image graph for global SfM\n", ""},
                          Case{"a tree", &tree, "", "GlobalSfM:: Rotation Averaging failure!\n"}})
    {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString report = dir.filePath("Reconstruction_Report.html");
        RecordingProgress progress;
        EngineRun run;
        const auto [out, err] = captured([&] {
            run = runEngine(*c.scene, progress, IntrinsicParameterType::ADJUST_ALL, dir.path().toStdString(),
                            report.toStdString());
        });
        EXPECT_FALSE(run.ok);
        EXPECT_NE(out.find(c.out), std::string::npos);
        EXPECT_NE(err.find(c.err), std::string::npos);
        EXPECT_TRUE(run.scene.poses.empty());
        EXPECT_TRUE(run.reduced.pairWise_matches_.empty());
        const std::string html = readText(report);
        EXPECT_NE(html.find("<h1>GlobalSfMReconstructionEngine_RelativeMotions</h1>"), std::string::npos);
        EXPECT_NE(html.find("Views count: " + std::to_string(kTinyViews) + "<br>"), std::string::npos);
        EXPECT_EQ(html.find("Structure from Motion statistics."), std::string::npos);
    }
}

// Two groups joined by one view pair: only the larger is reconstructed; the caller's matches are
// left whole. The run writes its report, graphs and snapshots.
TEST(GlobalSfMEngineTest, ReconstructsTheLargerSideOfABridgeAndWritesTheReport)
{
    auto input = tinyScene();
    // A second group: a copy of a matched triangle of views under new ids, joined by one pair.
    const auto &matches = input.matches.pairWise_matches_;
    std::array<IndexT, 3> triangle{};
    bool found = false;
    for (const auto &ab : matches)
        for (const auto &bc : matches)
            if (!found && bc.first.first == ab.first.second && matches.count({ab.first.first, bc.first.second}))
            {
                triangle = {ab.first.first, ab.first.second, bc.first.second};
                found = true;
            }
    ASSERT_TRUE(found);
    const IndexT offset = 100;
    for (IndexT id : triangle)
    {
        const mvg::sfm::View &view = *input.scene.views.at(id);
        input.scene.views[id + offset] = std::make_shared<mvg::sfm::View>(view.s_Img_path, id + offset, 0, id + offset,
                                                                          view.ui_width, view.ui_height);
        input.features.feats_per_view[id + offset] = input.features.feats_per_view.at(id);
    }
    auto &editable = input.matches.pairWise_matches_;
    for (const Pair pair : {Pair(triangle[0], triangle[1]), Pair(triangle[1], triangle[2]),
                            Pair(triangle[0], triangle[2])})
        editable[{pair.first + offset, pair.second + offset}] = editable.at(pair);
    editable[{triangle[0], triangle[1] + offset}] = editable.at({triangle[0], triangle[1]});
    const auto given = input.matches.pairWise_matches_;

    QTemporaryDir dir;
    const QString report = dir.filePath("Reconstruction_Report.html");
    RecordingProgress progress;
    EngineRun run;
    captured([&] {
        run = runEngine(input, progress, IntrinsicParameterType::ADJUST_ALL, dir.path().toStdString(),
                        report.toStdString());
    });
    ASSERT_TRUE(run.ok);
    // The caller's matches and scene are left whole (the engine drops the poses of the views it
    // could not place in its own copy).
    EXPECT_EQ(input.matches.pairWise_matches_, given);
    for (const auto &[id, view] : input.scene.views)
        EXPECT_EQ(view->id_pose, id);
    EXPECT_TRUE(input.scene.poses.empty());
    for (const auto &entry : run.reduced.pairWise_matches_)
        EXPECT_TRUE(entry.first.first < offset && entry.first.second < offset);
    EXPECT_EQ(run.reduced.pairWise_matches_.size(), given.size() - 4);
    for (IndexT id = 0; id < kTinyViews; ++id)
        EXPECT_TRUE(run.scene.poses.count(id)) << id;
    for (IndexT id : triangle)
        EXPECT_FALSE(run.scene.poses.count(id + offset)) << id + offset;

    const std::string html = readText(report);
    EXPECT_EQ(html.rfind("<html>", 0), 0u);
    EXPECT_NE(html.find("Views count: " + std::to_string(kTinyViews + 3) + "<br>"), std::string::npos);
    EXPECT_NE(html.find("global_relative_rotation_pose_graph.svg"), std::string::npos);
    EXPECT_NE(html.find("global_relative_rotation_pose_graph_final.svg"), std::string::npos);
    EXPECT_NE(html.find("-- Pose count: " + std::to_string(run.scene.poses.size()) + "<br>"), std::string::npos);
    EXPECT_NE(html.find("-- Track count: " + std::to_string(run.scene.structure.size()) + "<br>"), std::string::npos);
    for (const char *name : {"cameraPath_translation_averaging.ply", "initial_structure.ply",
                             "structure_00_refine_T_Xi.ply", "structure_01_refine_RT_Xi.ply",
                             "structure_02_refine_KRT_Xi.ply", "structure_03_outlier_removed.ply",
                             "structure_04_outlier_removed.ply"})
        EXPECT_EQ(readText(dir.filePath(name)).rfind("ply\n", 0), 0u) << name;
    const bool neato = !QStandardPaths::findExecutable("neato").isEmpty();
    for (const char *name : {"global_relative_rotation_view_graph", "global_relative_rotation_pose_graph",
                             "global_relative_rotation_pose_graph_final"})
    {
        EXPECT_EQ(readText(dir.filePath(name)).rfind("graph 1 {\nnode [shape=circle]\n", 0), 0u) << name;
        if (neato)
            EXPECT_NE(readText(dir.filePath(name) + ".svg").find("<svg"), std::string::npos) << name;
    }
    if (!neato)
        GTEST_SKIP() << "neato (graphviz) is not installed: the SVG renderings were not checked";
}
