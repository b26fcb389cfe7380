#include "align/ReconEng.h"

#include "camera/Bundle.h"
#include "camera/BundleToSfmData.h"
#include "camera/FeatureFileNames.h"
#include "camera/Pinhole.h"
#include "camera/mvg/features/FeatureFiles.h"
#include "core/Approximator.h"
#include "tests/common/TestHelpers.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

// Three views on two cameras; feature files for the first two views only.
struct ReconFixture
{
    korvenda::test::TempDir folder;
    Bundle bundle;
    mvg::sfm::SfM_Data scene;
    std::vector<mvg::features::SIOPointFeature> features{{10.5f, 20.25f, 3.5f, 0.1f}, {30.0f, 40.0f, 7.25f, -1.0f}};
    mvg::matching::PairWiseMatches matches;
    // What the fake engines saw.
    GlobalEngineRun seen;
    std::vector<SequentialEngineRun> seenSequential;
    std::map<mvg::IndexT, mvg::sfm::PointFeatures> seenFeatures;
    std::size_t seenMatches = 0;

    ReconFixture()
    {
        for (Bundle::Id camera : {0, 1}) {
            CameraIntrinsicParameters parameters;
            parameters.camera = std::make_shared<Pinhole>(640, 480, nullptr, 500.0, 320.0, 240.0);
            bundle.intrinsics_prior[camera] = parameters;
        }
        for (Bundle::Id id : {0, 1, 2})
            bundle.views[id] = Bundle::View{QString("img%1.jpg").arg(id), id, id, id == 2 ? 1u : 0u};
        std::set<mvg::IndexT> locked;
        bundleToSfmData(QDir(folder.path()), bundle, nullptr, scene, locked, true, false, false);
        const QDir features(folder.path());
        for (Bundle::Id id : {0, 1})
            EXPECT_TRUE(mvg::features::writeFeatureFile(
                featureFilePaths(bundle, features, id).features.toStdString(), this->features));
        matches[{0, 1}] = {{0, 0}, {1, 1}};
    }

    ReconEngParameters parameters(Approximator::Proxy &proxy, bool engineSucceeds = true,
                                  bool sequentialSucceeds = true)
    {
        ReconEngParameters parameters;
        parameters.progress = &proxy;
        parameters.workingFolder = folder.path().toStdString();
        parameters.featuresFolder = folder.path().toStdString();
        parameters.bundle = &bundle;
        parameters.globalEngine = [this, engineSucceeds](const GlobalEngineRun &run, mvg::sfm::SfM_Data &result,
                                                         mvg::system::C_Progress *progress) {
            seen = run;
            seenFeatures = run.features->feats_per_view;
            seenMatches = run.matches->pairWise_matches_.size();
            for (int stage = 0; stage < 3; ++stage)
                progress->restart(10);
            if (!engineSucceeds || progress->isCanceled())
                return false;
            result.poses[0] = mvg::geometry::Pose3(Eigen::Matrix3d::Identity(), Eigen::Vector3d(1, 2, 3));
            return true;
        };
        // Poses all three views: views 0 to 2 see landmarks 0 to 5, views 0 and 1 also
        // landmark 6 (two observations).
        parameters.sequentialEngine = [this, sequentialSucceeds](const SequentialEngineRun &run,
                                                                 mvg::sfm::SfM_Data &result,
                                                                 mvg::system::C_Progress *progress) {
            seenSequential.push_back(run);
            for (int stage = 0; stage < 3; ++stage)
                progress->restart(10);
            if (!sequentialSucceeds || progress->isCanceled())
                return false;
            for (mvg::IndexT view : {0, 1, 2})
                result.poses[view] = mvg::geometry::Pose3(Eigen::Matrix3d::Identity(), Eigen::Vector3d(view, 0, 0));
            for (mvg::IndexT landmark = 0; landmark < 7; ++landmark)
                for (mvg::IndexT view : {0, 1, 2})
                    if (landmark < 6 || view < 2)
                        result.structure[landmark].obs[view] = mvg::sfm::Observation(Eigen::Vector2d(1, 1), 0);
            return true;
        };
        return parameters;
    }
};

TEST(ReconEng, LoadsWholeFeaturesAndHandsTheLockedCamerasToTheEngine)
{
    struct Case
    {
        std::set<mvg::IndexT> locked;
        mvg::cameras::IntrinsicParameterType refinement;
        std::size_t phases;
    };
    const std::vector<Case> cases = {
        {{}, mvg::cameras::IntrinsicParameterType::ADJUST_ALL, 8},
        {{0}, mvg::cameras::IntrinsicParameterType::ADJUST_ALL, 8},
        {{0, 1}, mvg::cameras::IntrinsicParameterType::NONE, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.locked.size());
        ReconFixture fixture;
        Approximator::Run run;
        ReconEng(fixture.parameters(run.root()), fixture.scene, c.locked, fixture.matches);

        EXPECT_EQ(fixture.seen.intrinsicRefinement, c.refinement);
        EXPECT_EQ(fixture.seen.lockedIntrinsics, c.locked);
        EXPECT_EQ(globalEnginePhaseWeights(c.refinement).size(), c.phases);
        EXPECT_EQ(QString::fromStdString(fixture.seen.reportFile),
                  QDir(fixture.folder.path()).filePath("Reconstruction_Report.html"));
        EXPECT_EQ(fixture.seenMatches, 1u);
        ASSERT_EQ(fixture.seenFeatures.size(), 3u);
        ASSERT_EQ(fixture.seenFeatures.at(1).size(), 2u);
        EXPECT_EQ(fixture.seenFeatures.at(1)[1].x(), 30.0f);
        EXPECT_EQ(fixture.seenFeatures.at(1)[1].scale(), 7.25f) << "the structure stage reads the scale";
        EXPECT_TRUE(fixture.seenFeatures.at(2).empty()) << "a view without its file does not stop the run";
        EXPECT_EQ(fixture.scene.poses.size(), 1u);
    }
}

TEST(ReconEng, FailuresAndRefusals)
{
    const QString stopped = QCoreApplication::translate("ApproximatorHalter", "stopped");
    struct Case
    {
        const char *name;
        bool engineSucceeds;
        bool sequentialSucceeds;
        bool stop;
        bool global;
        bool incremental;
        bool preCast;
        QString expected;
    };
    const std::vector<Case> cases = {
        {"engine fails", false, true, false, true, false, false, "ReconEng:ProcessGlobal"},
        {"stopped before the engine", true, true, true, true, false, false, stopped},
        {"hybrid pass fails", true, false, false, true, true, false, "ReconEng:ProcessIncrementalV2"},
        {"incremental engine fails", true, false, false, false, true, false, "ReconEng:ProcessIncremental"},
        {"stopped before the incremental engine", true, true, true, false, true, false, stopped},
        {"proxy already a stepper", true, true, false, true, false, true, "Approximator mutliple cast"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ReconFixture fixture;
        Approximator::Run run;
        ReconEngParameters parameters = fixture.parameters(run.root(), c.engineSucceeds, c.sequentialSucceeds);
        parameters.options.globalSfm = c.global;
        parameters.options.incrementalSfm = c.incremental;
        if (c.preCast)
            run.root().cast<Approximator::Stepper>(1);
        if (c.stop)
            run.control().stop();
        try {
            ReconEng(parameters, fixture.scene, {}, fixture.matches);
            ADD_FAILURE() << "no exception";
        } catch (const std::exception &error) {
            EXPECT_EQ(QString::fromStdString(error.what()), c.expected);
        }
        // A failing hybrid pass leaves the global result it started from.
        EXPECT_EQ(fixture.scene.poses.size(), c.expected == "ReconEng:ProcessIncrementalV2" ? 1u : 0u);
    }
}

// The modes choose the engines; the hybrid pass starts from the global result and is followed by
// the (6, 3) cleanup, which drops landmark 6 (two observations); the incremental mode keeps it.
TEST(ReconEng, ModesChooseTheEnginesAndOnlyHybridCleansUp)
{
    struct Case
    {
        const char *name;
        bool global;
        bool incremental;
        std::size_t sequentialRuns;
        std::size_t poses;
        std::size_t landmarks;
    };
    const std::vector<Case> cases = {
        {"global", true, false, 0, 1, 0},
        {"hybrid", true, true, 1, 3, 6},
        {"incremental", false, true, 1, 3, 7},
        {"neither", false, false, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ReconFixture fixture;
        Approximator::Run run;
        ReconEngParameters parameters = fixture.parameters(run.root());
        parameters.options.globalSfm = c.global;
        parameters.options.incrementalSfm = c.incremental;
        ReconEng(parameters, fixture.scene, {0}, fixture.matches);
        ASSERT_EQ(fixture.seenSequential.size(), c.sequentialRuns);
        if (c.sequentialRuns) {
            const SequentialEngineRun &seen = fixture.seenSequential.front();
            EXPECT_EQ(seen.fromScene, c.global);
            EXPECT_EQ(seen.lockedIntrinsics, std::set<mvg::IndexT>{0});
            EXPECT_EQ(seen.intrinsicRefinement, mvg::cameras::IntrinsicParameterType::ADJUST_ALL);
            EXPECT_EQ(QString::fromStdString(seen.reportFile),
                      QDir(fixture.folder.path()).filePath("Reconstruction_Report.html"));
        }
        EXPECT_EQ(fixture.scene.poses.size(), c.poses);
        EXPECT_EQ(fixture.scene.structure.size(), c.landmarks);
    }
    EXPECT_EQ(sequentialEnginePhaseWeights(true), (std::vector<double>{15, 75, 10}));
    EXPECT_EQ(sequentialEnginePhaseWeights(false), (std::vector<double>{12, 2, 86}));
}

} // namespace
