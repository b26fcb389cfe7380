#include "align/BundleAdjustment.h"

#include "align/pairs/MixedPairSelector.h"
#include "align/pairs/PairwisePairSelector.h"
#include "align/pairs/PreemptivePairSelector.h"
#include "align/pairs/TelemetryPairSelector.h"
#include "camera/Bundle.h"
#include "camera/BundleToSfmData.h"
#include "tests/common/TestHelpers.h"
#include "tests/core/MessageCapture.h"
#include "core/Approximator.h"
#include "model/HolmvarenImageSet.h"
#include "tools/synthetic/SyntheticBundle.h"
#include "tools/synthetic/ViewsOnlyScene.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include <cmath>
#include <limits>

namespace {

using korvenda::test::TempDir;

QString tr(const char *key)
{
    return QCoreApplication::translate("HolReconstruction", key);
}

QString stoppedText()
{
    return QCoreApplication::translate("ApproximatorHalter", "stopped");
}

const synthetic::ViewsOnlyScene &smallScene()
{
    static const synthetic::ViewsOnlyScene scene = [] {
        synthetic::ViewsOnlyOptions options;
        options.flight.count = 12;
        options.pointsPerView = 60;
        return synthetic::makeViewsOnlyScene(options);
    }();
    return scene;
}

// An image set of the small scene in a temporary folder: views with prior
// cameras and telemetry (consumer GPS, so "Auto" orients), no poses, no tie
// points, and a backup that must survive every failed run.
struct AlignmentFixture
{
    TempDir folder;
    std::shared_ptr<HolmvarenImageSet> imageSet = std::make_shared<HolmvarenImageSet>();
    std::unique_ptr<Bundle> truth;
    std::shared_ptr<Bundle> oldBackup = std::make_shared<Bundle>();
    std::shared_ptr<PairwisePairSelector> selector = std::make_shared<PairwisePairSelector>();
    // What the fake stages saw.
    int orientations = 0;
    bool featuresFolderWasEmpty = false;
    std::size_t sceneViews = 0;

    AlignmentFixture()
    {
        synthetic::BundleOptions options;
        imageSet->setDirectory(QDir(folder.path()));
        imageSet->setBundle(*synthetic::makeBundle(smallScene().truth, options));
        imageSet->syncMetadata();
        imageSet->bundleBackup() = oldBackup;
        options.truePoses = true;
        options.landmarks = true;
        truth = synthetic::makeBundle(smallScene().truth, options);
    }

    // Stages that touch no image: the reconstruction is the truth.
    AlignmentStages stages()
    {
        AlignmentStages stages;
        stages.extractFeatures = [this](HolmvarenImageSet &, const QDir &features, const HolBundleAdjustmentOptions &,
                                        Approximator::Proxy &proxy) {
            featuresFolderWasEmpty = features.exists() && features.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot);
            proxy.finish();
        };
        stages.matchFeatures = [](const Bundle &, const QDir &, const std::vector<int> &,
                                  const AbstractPairSelector::PairList &, Approximator::Proxy &proxy) {
            proxy.finish();
            return mvg::matching::PairWiseMatches();
        };
        stages.reconstruct = [this](const ReconEngParameters &, mvg::sfm::SfM_Data &scene,
                                    const std::set<mvg::IndexT> &, const mvg::matching::PairWiseMatches &) {
            sceneViews = scene.views.size();
            mvg::sfm::SfM_Data reconstruction;
            std::set<mvg::IndexT> locked;
            bundleToSfmData(imageSet->directory(), *truth, nullptr, reconstruction, locked, false, true, false);
            scene.poses = reconstruction.poses;
            scene.structure = reconstruction.structure;
        };
        stages.colorize = [](Bundle &bundle, const QDir &, Approximator::Proxy &proxy) {
            for (auto &[id, landmark] : bundle.landmarks)
                landmark.color = {10, 20, 30};
            proxy.finish();
        };
        stages.orientWithTelemetry = [this](const std::shared_ptr<HolmvarenImageSet> &, Approximator::Proxy &proxy) {
            ++orientations;
            proxy.finish();
            return true;
        };
        return stages;
    }

    HolBundleAdjustmentOptions options() const
    {
        HolBundleAdjustmentOptions options;
        options.cudaDevices.clear();
        options.pairSelector = selector;
        return options;
    }

    QString workingFolder() const { return QDir(folder.path()).filePath("Kvproject/temp/bundle"); }

    // The project as before any run.
    void expectUnchanged() const
    {
        EXPECT_TRUE(imageSet->bundle()->poses.empty());
        EXPECT_TRUE(imageSet->bundle()->landmarks.empty());
        EXPECT_EQ(imageSet->bundleBackup(), oldBackup);
    }
};

// Runs and returns the error text (empty on success).
QString runAndCatch(BundleAdjustment &alignment, const HolBundleAdjustmentOptions &options,
                    Approximator::Run &run)
{
    try {
        alignment.runAndReport(options, run.root());
    } catch (const std::exception &error) {
        return QString::fromStdString(error.what());
    }
    return QString();
}

TEST(BundleAdjustmentOptions, DefaultsAndCheck)
{
    const HolBundleAdjustmentOptions defaults;
    EXPECT_TRUE(defaults.globalSfm);
    EXPECT_FALSE(defaults.incrementalSfm);
    EXPECT_EQ(defaults.telemetryOrientation, HolBundleAdjustmentOptions::Auto);
    EXPECT_EQ(defaults.maxFeatures, 20000);
    EXPECT_EQ(defaults.featuresLevel, 1);
    EXPECT_GE(defaults.maxThreads, 1);
    EXPECT_EQ(defaults.pairSelector, nullptr);
    EXPECT_NO_THROW(defaults.check());
    EXPECT_TRUE(QMetaType::type("HolBundleAdjustmentOptions::OrientateWithTelemetryData") != QMetaType::UnknownType);

    const std::vector<std::function<void(HolBundleAdjustmentOptions &)>> breakers = {
        [](HolBundleAdjustmentOptions &o) { o.cudaDevices = {0, -1}; },
        [](HolBundleAdjustmentOptions &o) { o.maxThreads = 0; },
        [](HolBundleAdjustmentOptions &o) { o.maxFeatures = 0; },
        [](HolBundleAdjustmentOptions &o) { o.featuresLevel = 0; },
        [](HolBundleAdjustmentOptions &o) { o.featuresLevel = 4; },
        [](HolBundleAdjustmentOptions &o) {
            o.telemetryOrientation = static_cast<HolBundleAdjustmentOptions::OrientateWithTelemetryData>(3);
        },
    };
    for (std::size_t i = 0; i < breakers.size(); ++i) {
        HolBundleAdjustmentOptions options;
        breakers[i](options);
        EXPECT_THROW(options.check(), std::invalid_argument) << "case " << i;
    }
}

TEST(BundleAdjustmentPhases, WeightsFollowTheKeysAndTheSelector)
{
    const auto pairwise = std::make_shared<PairwisePairSelector>();
    const auto telemetry = std::make_shared<TelemetryPairSelector>();
    const auto preemptive = std::make_shared<PreemptivePairSelector>();
    const auto mixed = std::make_shared<MixedPairSelector>();
    struct Case
    {
        const AbstractPairSelector *selector;
        bool orientation;
        qulonglong n, p, candidates;
        std::vector<double> weights; // weight x weight function, per phase
    };
    const std::vector<Case> cases = {
        {pairwise.get(), false, 10, 20, 0, {0.732, 0.005, 0.284, 20 * 0.06203 + 10 * 0.1086}},
        {telemetry.get(), true, 10, 20, 0, {0.732, 0.05, 0.284, 20 * 0.06203 + 10 * 0.1086, 20 * 0.0184}},
        {preemptive.get(), false, 10, 20, 100, {0.732, 0.208, 0.284, 20 * 0.06203 + 10 * 0.1086}},
        {preemptive.get(), false, 10, 20, 0, {0.732, 45 * 0.00208, 0.284, 20 * 0.06203 + 10 * 0.1086}},
        {mixed.get(), true, 1, 0, 0, {0.0732, 1.0, 0.744, 50 * 0.06203 + 0.1086, 1.0}},
        {nullptr, true, 0, 0, 0, {1.0, 0.005, 0.0, 0.0, 1.0}},
        {pairwise.get(), false, 4, 0, 0, {4 * 0.0732, 0.005, 4 * 0.744, 4 * 50 * 0.06203 + 4 * 0.1086}},
    };
    const QStringList names = {"Matching:ComputeFeatures", "Matching:CalculatePairs", "Matching:ComputeMatches",
                               "Matching:SfM", "Orientation:Telemetry"};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const Case &c = cases[i];
        Approximator::Run run;
        run.keys().set(ViewCountKey, c.n);
        run.keys().set(PairCountKey, c.p);
        if (c.candidates)
            run.keys().set(CandidatePairsKey, c.candidates);
        const std::vector<AlignmentPhase> phases = alignmentPhases(c.selector, c.orientation);
        ASSERT_EQ(phases.size(), c.weights.size());
        for (std::size_t k = 0; k < phases.size(); ++k) {
            EXPECT_EQ(phases[k].name, names[static_cast<int>(k)]);
            EXPECT_NEAR(phases[k].weight * phases[k].weightFunction(run.keys()), c.weights[k], 1e-12) << k;
        }
    }
}

TEST(BundleAdjustmentTelemetry, DecisionFromThePriorPrecision)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    using Choice = HolBundleAdjustmentOptions::OrientateWithTelemetryData;
    struct Case
    {
        const char *name;
        Choice choice;
        std::vector<Eigen::Vector3d> precisions; // one view each; NaN x: no prior at all
        std::vector<bool> enabled;
        bool runs;
    };
    // Norms: (a, a, 0) has no precision; (s, s, s) has norm s sqrt(3).
    const double s = 1.0 / std::sqrt(3.0);
    const std::vector<Case> cases = {
        {"no priors", HolBundleAdjustmentOptions::Auto, {{nan, 0, 0}, {nan, 0, 0}}, {true, true}, false},
        {"precision with a zero", HolBundleAdjustmentOptions::Auto, {{1, 1, 0}}, {true}, false},
        {"precision with NaN", HolBundleAdjustmentOptions::Auto, {{1, nan, 1}}, {true}, false},
        {"negative precision", HolBundleAdjustmentOptions::Auto, {{1, -1, 1}}, {true}, false},
        {"mean norm 9.99", HolBundleAdjustmentOptions::Auto, {{9.98 * s, 9.98 * s, 9.98 * s}, {10 * s, 10 * s, 10 * s}},
         {true, true}, true},
        {"mean norm 10", HolBundleAdjustmentOptions::Auto, {{10 * s, 10 * s, 10 * s}}, {true}, false},
        {"mean norm 10.01", HolBundleAdjustmentOptions::Auto, {{10.01 * s, 10.01 * s, 10.01 * s}}, {true}, false},
        {"precise prior only in a disabled view", HolBundleAdjustmentOptions::Auto,
         {{0.1, 0.1, 0.1}, {20, 20, 20}}, {false, true}, false},
        {"imprecise prior only in a disabled view", HolBundleAdjustmentOptions::Auto,
         {{0.1, 0.1, 0.1}, {20, 20, 20}}, {true, false}, true},
        {"yes without priors", HolBundleAdjustmentOptions::Yes, {{nan, 0, 0}}, {true}, true},
        {"no with precise priors", HolBundleAdjustmentOptions::No, {{0.1, 0.1, 0.1}}, {true}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HolmvarenImageSet imageSet;
        Bundle &bundle = *imageSet.bundle();
        for (std::size_t i = 0; i < c.precisions.size(); ++i) {
            bundle.views[i] = Bundle::View{QString("v%1.jpg").arg(i), i, i, 0};
            if (!std::isnan(c.precisions[i].x())) {
                PosePrior prior(i);
                prior.position_precision = c.precisions[i];
                bundle.poses_prior[i] = prior;
            }
        }
        imageSet.syncMetadata();
        for (std::size_t i = 0; i < c.enabled.size(); ++i)
            imageSet.setImagesEnabled({i}, c.enabled[i]);
        EXPECT_EQ(telemetryOrientationRuns(imageSet, c.choice), c.runs);
    }
}

TEST(BundleAdjustmentRun, RefusesBeforeTouchingAnyFolder)
{
    AlignmentFixture fixture;
    auto empty = std::make_shared<HolmvarenImageSet>();
    empty->setDirectory(QDir(fixture.folder.path()));
    try {
        BundleAdjustment alignment(empty, fixture.stages());
        FAIL() << "an image set without views was accepted";
    } catch (const std::runtime_error &error) {
        EXPECT_EQ(QString::fromStdString(error.what()), tr("need_more_images"));
    }
    EXPECT_FALSE(QDir(fixture.folder.path()).exists("Kvproject"));
    fixture.expectUnchanged();
}

TEST(BundleAdjustmentRun, NoSelectorFailsAfterTheLeftoverFolderIsReplaced)
{
    AlignmentFixture fixture;
    const QString leftover = QDir(fixture.workingFolder()).filePath("features/old.feat");
    korvenda::test::writeFile(leftover, "old");
    BundleAdjustment alignment(fixture.imageSet, fixture.stages());
    HolBundleAdjustmentOptions options = fixture.options();
    options.pairSelector.reset();
    Approximator::Run run;
    EXPECT_EQ(runAndCatch(alignment, options, run), QString("Unknown error at bundle adjustment"));
    EXPECT_FALSE(QFile::exists(leftover));
    EXPECT_TRUE(QDir(fixture.workingFolder()).exists("features"));
    fixture.expectUnchanged();
}

TEST(BundleAdjustmentRun, FailuresAndStopsLeaveBundleAndBackup)
{
    enum Stage
    {
        Matching,
        Sfm,
        Colouring,
        Orientation
    };
    struct Case
    {
        const char *name;
        Stage stage;
        bool stop; // a stop requested inside the stage, else a failure
        QString expected;
    };
    const std::vector<Case> cases = {
        {"matching fails", Matching, false, tr("running_image_matching_error")},
        {"stop in matching", Matching, true, stoppedText()},
        {"structure from motion fails", Sfm, false, tr("adjusting_tie_points_error")},
        {"stop in structure from motion", Sfm, true, stoppedText()},
        {"colouring fails", Colouring, false, "colouring failed"},
        {"orientation fails", Orientation, false, "orientation failed"},
        {"stop in orientation", Orientation, true, stoppedText()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AlignmentFixture fixture;
        Approximator::Run run;
        // Fails the way the real stages do: a stop is noticed at a check point.
        const auto fail = [&run, &c](Approximator::Proxy &proxy, const char *text) {
            if (!c.stop)
                throw std::runtime_error(text);
            run.control().stop();
            proxy.checkPoint();
        };
        AlignmentStages stages = fixture.stages();
        if (c.stage == Matching)
            stages.matchFeatures = [&](const Bundle &, const QDir &, const std::vector<int> &,
                                       const AbstractPairSelector::PairList &, Approximator::Proxy &proxy) {
                fail(proxy, "matching failed");
                return mvg::matching::PairWiseMatches();
            };
        if (c.stage == Sfm)
            stages.reconstruct = [&](const ReconEngParameters &parameters, mvg::sfm::SfM_Data &,
                                     const std::set<mvg::IndexT> &, const mvg::matching::PairWiseMatches &) {
                fail(*parameters.progress, "ReconEng:ProcessGlobal");
            };
        if (c.stage == Colouring)
            stages.colorize = [&](Bundle &bundle, const QDir &, Approximator::Proxy &proxy) {
                bundle.landmarks.clear();
                fail(proxy, "colouring failed");
            };
        if (c.stage == Orientation)
            stages.orientWithTelemetry = [&](const std::shared_ptr<HolmvarenImageSet> &set, Approximator::Proxy &) {
                set->bundle()->poses.clear();
                // The real orientation reports a stop as false; the driver's check point then stops.
                if (c.stop)
                    run.control().stop();
                else
                    throw std::runtime_error("orientation failed");
                return false;
            };
        BundleAdjustment alignment(fixture.imageSet, stages);
        QSignalSpy changed(fixture.imageSet->bundle().get(), &Bundle::bundleChanged);
        EXPECT_EQ(runAndCatch(alignment, fixture.options(), run), c.expected);
        fixture.expectUnchanged();
        EXPECT_EQ(changed.count(), 0);
    }
}

TEST(BundleAdjustmentRun, SuccessHandsOverBundleThenBackup)
{
    for (const auto choice : {HolBundleAdjustmentOptions::Auto, HolBundleAdjustmentOptions::No}) {
        SCOPED_TRACE(choice);
        AlignmentFixture fixture;
        fixture.imageSet->setImagesEnabled({3}, false);
        BundleAdjustment alignment(fixture.imageSet, fixture.stages());
        QSignalSpy changed(fixture.imageSet->bundle().get(), &Bundle::bundleChanged);
        Approximator::Run run;
        QSignalSpy status(&run.root(), &Approximator::Base::statusChanged);
        HolBundleAdjustmentOptions options = fixture.options();
        options.telemetryOrientation = choice;
        EXPECT_EQ(runAndCatch(alignment, options, run), QString());

        EXPECT_TRUE(fixture.featuresFolderWasEmpty);
        EXPECT_EQ(fixture.sceneViews, fixture.truth->views.size() - 1); // the disabled view is left out
        EXPECT_EQ(fixture.orientations, choice == HolBundleAdjustmentOptions::Auto ? 1 : 0);
        EXPECT_FALSE(QDir(fixture.workingFolder()).exists());
        EXPECT_EQ(changed.count(), 1);

        const Bundle &bundle = *fixture.imageSet->bundle();
        EXPECT_EQ(bundle.poses.size(), fixture.truth->poses.size());
        ASSERT_FALSE(bundle.landmarks.empty());
        EXPECT_EQ(bundle.landmarks.begin()->second.color[1], 20);
        // Moved onto the telemetry: within the GPS noise of the priors.
        for (const auto &[id, pose] : bundle.poses)
            EXPECT_LT((pose.center() - bundle.poses_prior.at(id).cameraCenter()).norm(), 15.0) << id;

        const std::shared_ptr<Bundle> backup = fixture.imageSet->bundleBackup();
        ASSERT_TRUE(backup);
        EXPECT_NE(backup, fixture.oldBackup);
        EXPECT_NE(backup, fixture.imageSet->bundle());
        EXPECT_EQ(backup->landmarks.size(), bundle.landmarks.size());
        EXPECT_EQ(backup->poses_prior.size(), bundle.poses_prior.size());
        ASSERT_GE(status.count(), 1);
        EXPECT_EQ(status.last().at(1).toString(), tr("bundle_adjustment_finished_successfully"));
    }
}

// An image set whose folder is not absolute works in a private folder that the
// pair selection reads too; nothing lands in the current directory.
TEST(BundleAdjustmentRun, ImageSetWithoutAnAbsoluteFolderWorksInAPrivateFolder)
{
    TempDir start;
    const korvenda::test::CurrentFolderScope inStart(start.path());
    for (const QString &relative : {QString(), QStringLiteral("photos")}) {
        SCOPED_TRACE(relative.toStdString());
        AlignmentFixture fixture;
        fixture.imageSet->setDirectory(QDir(relative));
        QString working;
        {
            BundleAdjustment alignment(fixture.imageSet, fixture.stages());
            working = alignment.workingFolder().path();
            EXPECT_TRUE(working.startsWith(QDir::tempPath() + QLatin1Char('/'))) << working.toStdString();
            EXPECT_EQ(alignment.featuresFolder().path(), QDir(working).filePath(QStringLiteral("features")));
            HolBundleAdjustmentOptions options = fixture.options();
            options.pairSelector = std::make_shared<PreemptivePairSelector>();
            Approximator::Run run;
            korvenda::test::MessageCapture capture;
            EXPECT_EQ(runAndCatch(alignment, options, run), QString());
            // The fake extraction writes no features: the selector looked for them in the private folder.
            const QStringList misses = capture.lines().filter(QStringLiteral("Failed to load features"));
            ASSERT_FALSE(misses.isEmpty());
            for (const QString &line : misses)
                EXPECT_TRUE(line.contains(alignment.featuresFolder().path())) << line.toStdString();
        }
        EXPECT_FALSE(QFileInfo::exists(working)) << "the private folder goes with the run";
    }
    EXPECT_TRUE(QDir(start.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty())
        << "nothing in the current directory";
}

TEST(BundleAdjustmentRun, ProxyAlreadyTurnedIntoAStepper)
{
    AlignmentFixture fixture;
    BundleAdjustment alignment(fixture.imageSet, fixture.stages());
    Approximator::Run run;
    run.root().cast<Approximator::Stepper>(1);
    EXPECT_EQ(runAndCatch(alignment, fixture.options(), run), QString("Approximator mutliple cast"));
    fixture.expectUnchanged();
}

} // namespace
