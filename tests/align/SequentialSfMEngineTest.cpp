#include "align/global/GlobalSfMReconstructionEngine_RelativeMotions.h"
#include "align/sequential/SequentialSfMReconstructionEngine.h"
#include "align/sequential/SequentialSfMReconstructionEngine2.h"
#include "tests/align/CycleSyncSolverScene.h"

#include <Eigen/Geometry>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

using mvg::IndexT;
using mvg::sfm::SequentialSfMReconstructionEngine;
using mvg::sfm::SequentialSfMReconstructionEngine2;
using mvg::sfm::SfMSceneInitializer;

namespace {

constexpr double kDegrees = 180.0 / 3.14159265358979323846;

// Records the restarts; cancels from the stopAt-th restart on (0: never), or once stopAfter
// units of that restart's stage are done.
class RecordingProgress : public mvg::system::C_Progress
{
public:
    std::vector<std::uint64_t> restarts;
    std::size_t stopAt = 0;
    std::uint64_t stopAfter = 0;

    void restart(std::uint64_t expected, const std::string &message) override
    {
        restarts.push_back(expected);
        C_Progress::restart(expected, message);
        if (stopAt != 0 && restarts.size() == stopAt && stopAfter == 0)
            mStopped = true;
    }
    bool isCanceled() const override { return mStopped.load(); }

protected:
    void tick() override
    {
        if (stopAt != 0 && restarts.size() == stopAt && stopAfter != 0 && count() >= stopAfter)
            mStopped = true;
    }

private:
    std::atomic<bool> mStopped{false};
};

enum class Mode
{
    Incremental,
    Hybrid
};

struct Result
{
    bool ok = false;
    mvg::sfm::SfM_Data scene;
};

Result runGlobal(const korvenda::test::SolverScene &input, const mvg::sfm::Matches_Provider &matches)
{
    mvg::sfm::GlobalSfMReconstructionEngine_RelativeMotions engine(input.scene, std::string());
    engine.AttachFeatureSource(&input.features);
    engine.AttachMatchSource(&matches);
    engine.ChooseRotationMethod(3);
    engine.ChooseTranslationMethod(4);
    RecordingProgress progress;
    Result result;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    result.ok = engine.Process(&progress);
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    result.scene = mvg::sfm::DeepCopy(engine.Get_SfM_Data());
    // As the driver does before the hybrid pass: the views the engine could not place get their
    // pose ids back.
    for (auto &[id, view] : result.scene.views)
        view->id_pose = input.scene.views.at(id)->id_pose;
    return result;
}

// The incremental engine from scratch, or the second engine grown from start (the global result).
Result runSequential(Mode mode, const korvenda::test::SolverScene &input, const mvg::sfm::Matches_Provider &matches,
                     mvg::system::C_Progress &progress, const mvg::sfm::SfM_Data *start = nullptr,
                     const std::string &report = std::string())
{
    std::unique_ptr<SfMSceneInitializer> initializer;
    std::unique_ptr<mvg::sfm::SequentialSfMBase> engine;
    if (mode == Mode::Hybrid)
    {
        initializer = std::make_unique<SfMSceneInitializer>(*start, &input.features, &matches);
        engine = std::make_unique<SequentialSfMReconstructionEngine2>(initializer.get(), *start, std::string(), report);
    }
    else
        engine = std::make_unique<SequentialSfMReconstructionEngine>(input.scene, std::string(), report);
    engine->SetFeaturesProvider(&input.features);
    engine->SetMatchesProvider(&matches);
    Result result;
    testing::internal::CaptureStdout();
    result.ok = engine->Process(&progress);
    testing::internal::GetCapturedStdout();
    result.scene = engine->Get_SfM_Data();
    return result;
}

struct Accuracy
{
    double medianRotationDeg = 0.0;
    double medianCentre = 0.0; // in units of the mean matched baseline
};

// The reconstruction carried onto the truth by its best similarity.
Accuracy accuracyOf(const mvg::sfm::SfM_Data &scene, const korvenda::test::SolverScene &input)
{
    Eigen::Matrix3Xd from(3, Eigen::Index(scene.poses.size())), to(3, Eigen::Index(scene.poses.size()));
    Eigen::Index column = 0;
    for (const auto &[id, pose] : scene.poses)
    {
        from.col(column) = pose.center();
        to.col(column++) = input.trueCentres.at(id);
    }
    const Eigen::Matrix4d similarity = Eigen::umeyama(from, to, true);
    const double scale = std::cbrt(similarity.topLeftCorner<3, 3>().determinant());
    const Eigen::Matrix3d Q = similarity.topLeftCorner<3, 3>() / scale;
    std::vector<double> rotations, centres;
    for (const auto &[id, pose] : scene.poses)
    {
        const Eigen::Matrix3d &truth = input.source.truth.views[id].pose.rotation;
        rotations.push_back(Eigen::AngleAxisd(truth.transpose() * pose.rotation() * Q.transpose()).angle() * kDegrees);
        const Eigen::Vector3d carried =
            similarity.topLeftCorner<3, 3>() * pose.center() + similarity.topRightCorner<3, 1>();
        centres.push_back((carried - input.trueCentres.at(id)).norm());
    }
    double baselines = 0.0;
    for (const auto &entry : input.matches.pairWise_matches_)
        baselines += (input.trueCentres.at(entry.first.first) - input.trueCentres.at(entry.first.second)).norm();
    const double meanBaseline = baselines / double(input.matches.pairWise_matches_.size());
    const auto median = [](std::vector<double> values) {
        std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(values.size() / 2), values.end());
        return values[values.size() / 2];
    };
    return {median(rotations), median(centres) / meanBaseline};
}

// Eight views in two strips: the quick scene of the run-control tests.
korvenda::test::SolverScene tinyScene()
{
    korvenda::test::SolverSceneOptions options;
    options.views = 8;
    options.strips = 2;
    options.pointsPerView = 80;
    options.wrongPairs = 0;
    options.wrongMatchShare = 0.1;
    return korvenda::test::makeSolverScene(options);
}

korvenda::test::SolverScene testScene()
{
    korvenda::test::SolverSceneOptions options;
    options.views = 16;
    options.strips = 2;
    options.pointsPerView = 100;
    options.pixelNoise = 0.5;
    options.wrongMatchShare = 0.15;
    options.wrongPairs = 1;
    options.k1 = -0.08;
    return korvenda::test::makeSolverScene(options);
}

} // namespace

// Both sequential engines pose every view and come as close to the truth as the global engine.
TEST(SequentialSfMEngineTest, ReconstructsTheSyntheticSceneAsWellAsTheGlobalEngine)
{
    const auto input = testScene();
    const Result global = runGlobal(input, input.matches);
    ASSERT_TRUE(global.ok);
    const Accuracy globalAccuracy = accuracyOf(global.scene, input);

    for (const Mode mode : {Mode::Incremental, Mode::Hybrid})
    {
        SCOPED_TRACE(mode == Mode::Hybrid ? "hybrid" : "incremental");
        RecordingProgress progress;
        const Result run = runSequential(mode, input, input.matches, progress, &global.scene);
        ASSERT_TRUE(run.ok);
        EXPECT_EQ(run.scene.poses.size(), input.scene.views.size());
        const Accuracy accuracy = accuracyOf(run.scene, input);
        EXPECT_LE(accuracy.medianRotationDeg, std::max(0.1, 1.5 * globalAccuracy.medianRotationDeg));
        EXPECT_LE(accuracy.medianCentre, std::max(0.01, 1.5 * globalAccuracy.medianCentre));
        EXPECT_LE(korvenda::test::reprojectionRms(run.scene), 1.5 * 0.5);
        EXPECT_GT(run.scene.structure.size(), 300u);
        EXPECT_EQ(progress.restarts.size(), 3u) << "the phase model of the driver's adapter";
    }
}

// Same input, same result: poses and structure repeat bitwise.
TEST(SequentialSfMEngineTest, RepeatRunsAreBitwiseEqual)
{
    const auto input = tinyScene();
    RecordingProgress first, second;
    const Result a = runSequential(Mode::Incremental, input, input.matches, first);
    const Result b = runSequential(Mode::Incremental, input, input.matches, second);
    ASSERT_TRUE(a.ok);
    ASSERT_TRUE(b.ok);
    ASSERT_EQ(a.scene.poses.size(), b.scene.poses.size());
    for (const auto &[id, pose] : a.scene.poses)
    {
        EXPECT_EQ(pose.rotation(), b.scene.poses.at(id).rotation());
        EXPECT_EQ(pose.center(), b.scene.poses.at(id).center());
    }
    ASSERT_EQ(a.scene.structure.size(), b.scene.structure.size());
    for (const auto &[id, landmark] : a.scene.structure)
        EXPECT_EQ(landmark.X, b.scene.structure.at(id).X);
    EXPECT_EQ(first.restarts, second.restarts);
}

// A view joined to the others by a single pair hangs on a bridge of the view graph: the global
// pass drops it, the hybrid pass registers it from the tracks that pass through its neighbour.
TEST(SequentialSfMEngineTest, HybridPassRegistersAViewTheGlobalPassDropped)
{
    const auto input = korvenda::test::makeSmallSolverScene();
    const IndexT weak = 0;
    mvg::sfm::Matches_Provider matches;
    IndexT kept = mvg::UndefinedIndexT;
    for (const auto &[pair, list] : input.matches.pairWise_matches_)
    {
        const bool touches = pair.first == weak || pair.second == weak;
        if (touches && kept != mvg::UndefinedIndexT)
            continue;
        if (touches)
            kept = pair.first == weak ? pair.second : pair.first;
        matches.pairWise_matches_[pair] = list;
    }
    ASSERT_NE(kept, mvg::UndefinedIndexT);

    const Result global = runGlobal(input, matches);
    ASSERT_TRUE(global.ok);
    ASSERT_FALSE(global.scene.poses.count(weak)) << "the global pass keeps the bi-edge component only";

    RecordingProgress progress;
    const Result hybrid = runSequential(Mode::Hybrid, input, matches, progress, &global.scene);
    ASSERT_TRUE(hybrid.ok);
    EXPECT_TRUE(hybrid.scene.poses.count(weak));
    EXPECT_EQ(hybrid.scene.poses.size(), input.scene.views.size());
    EXPECT_LE(accuracyOf(hybrid.scene, input).medianCentre, 0.01);
}

// The restarts of each engine, and a stop in any stage ends the run with false.
TEST(SequentialSfMEngineTest, StopsInEveryStage)
{
    const auto input = tinyScene();
    const Result global = runGlobal(input, input.matches);
    ASSERT_TRUE(global.ok);

    struct Case
    {
        const char *name;
        Mode mode;
        std::size_t stopAt;
        std::uint64_t stopAfter;
    };
    const Case cases[] = {
        {"incremental, pair choice", Mode::Incremental, 1, 0},
        {"incremental, initial pair", Mode::Incremental, 2, 0},
        {"incremental, registration", Mode::Incremental, 3, 2},
        {"hybrid, start", Mode::Hybrid, 1, 0},
        {"hybrid, registration", Mode::Hybrid, 2, 0},
        {"hybrid, closing adjustment", Mode::Hybrid, 3, 0},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        RecordingProgress progress;
        progress.stopAt = c.stopAt;
        progress.stopAfter = c.stopAfter;
        const Result run = runSequential(c.mode, input, input.matches, progress, &global.scene);
        EXPECT_FALSE(run.ok);
        EXPECT_EQ(progress.restarts.size(), c.stopAt) << "no stage starts after the stop";
    }

    // Without a stop: the phase models {pairs, 1, views - 2} and {1, views not posed, 1}.
    RecordingProgress incremental, hybrid;
    ASSERT_TRUE(runSequential(Mode::Incremental, input, input.matches, incremental).ok);
    ASSERT_EQ(incremental.restarts.size(), 3u);
    EXPECT_GT(incremental.restarts[0], 0u);
    EXPECT_EQ(incremental.restarts[1], 1u);
    EXPECT_EQ(incremental.restarts[2], input.scene.views.size() - 2);
    ASSERT_TRUE(runSequential(Mode::Hybrid, input, input.matches, hybrid, &global.scene).ok);
    EXPECT_EQ(hybrid.restarts,
              (std::vector<std::uint64_t>{1, input.scene.views.size() - global.scene.poses.size(), 1}));
}

// Refusals: a start with fewer than two poses, an initial pair without shared tracks, missing
// providers; the report is written with its statistics.
TEST(SequentialSfMEngineTest, RefusalsAndReport)
{
    const auto input = tinyScene();
    RecordingProgress progress;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(runSequential(Mode::Hybrid, input, input.matches, progress, &input.scene).ok)
        << "a start without poses";
    testing::internal::GetCapturedStderr();

    SequentialSfMReconstructionEngine unmatched(input.scene, std::string());
    mvg::sfm::Matches_Provider none;
    unmatched.SetFeaturesProvider(&input.features);
    unmatched.SetMatchesProvider(&none);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(unmatched.Process(&progress)) << "no pair to start from";
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();

    SequentialSfMReconstructionEngine unattached(input.scene, std::string());
    EXPECT_THROW(unattached.Process(&progress), std::invalid_argument);
    EXPECT_THROW(unmatched.Process(nullptr), std::invalid_argument);

    QTemporaryDir folder;
    const QString report = QDir(folder.path()).filePath("Reconstruction_Report.html");
    RecordingProgress reported;
    ASSERT_TRUE(runSequential(Mode::Incremental, input, input.matches, reported, nullptr, report.toStdString()).ok);
    QFile file(report);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("SequentialSfMReconstructionEngine"));
    EXPECT_TRUE(text.contains("-- Pose count: " + QByteArray::number(int(input.scene.views.size()))));
}
