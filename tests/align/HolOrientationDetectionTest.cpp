#include "align/HolOrientation.h"

#include "GcpTestScene.h"
#include "align/targets/TargetDetectors.h"
#include "core/Approximator.h"
#include "model/HolmvarenImageSet.h"
#include "tests/align/TargetImages.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using korvenda::test::GcpScene;
using korvenda::test::GcpSceneOptions;
using korvenda::test::makeGcpScene;
using korvenda::test::markGcps;

namespace {

constexpr double kTargetDiameter = 1.2; // metres: about 15 px from 40 m

// Draws circle targets of the given pixel diameter at the pixels (a mid-grey ground elsewhere).
cv::Mat renderTargets(int width, int height, const std::vector<Eigen::Vector2d> &centres, double diameter)
{
    cv::Mat image(height, width, CV_8UC3, cv::Scalar(120, 120, 120));
    for (const Eigen::Vector2d &c : centres) {
        const int reach = static_cast<int>(std::ceil(2.0 * diameter));
        targetimages::renderRegion(image,
                                   cv::Rect(static_cast<int>(c.x()) - reach, static_cast<int>(c.y()) - reach, 2 * reach,
                                            2 * reach),
                                   targetimages::circleTarget(c.x(), c.y(), diameter));
    }
    return image;
}

// A scene whose images show circle targets at the GCPs' true pixels.
struct RenderedScene
{
    QTemporaryDir folder;
    GcpScene scene;

    RenderedScene()
    {
        GcpSceneOptions options;
        options.imageFolder = folder.path();
        scene = makeGcpScene(options);
        for (auto &prior : scene.priors)
            prior.parameters = std::make_unique<CircleGCPParameters>(kTargetDiameter);
        const Bundle &bundle = *scene.imageSet->bundle();
        for (const auto &[viewId, view] : bundle.views) {
            std::vector<Eigen::Vector2d> centres;
            for (std::size_t g = 0; g < scene.priors.size(); ++g) {
                const Eigen::Vector2d pixel = scene.truePixel(g, viewId);
                if (pixel.allFinite())
                    centres.push_back(pixel);
            }
            const Eigen::Vector3d local = bundle.poses.at(view.id_pose)(scene.toBundle(scene.truePosition(0)));
            const double depth = local.z() / scene.scale;
            const double diameter = 500.0 * kTargetDiameter / depth;
            cv::imwrite(view.image_path.toStdString(), renderTargets(640, 480, centres, diameter));
        }
    }
};

class FakeAutomaticDetector : public TargetDetectors::AutomaticTargetDetector
{
public:
    explicit FakeAutomaticDetector(int *calls)
        : mCalls(calls)
    {
    }
    int detectionMode() const override { return TargetDetectors::Automatic; }
    int targetShape() const override { return TargetDetectors::AprilTag; }
    TargetDetectors::ViewPositions detect(const Bundle *, const QDir &, const std::map<std::uint64_t, Bundle::GcpPrior> &,
                                          Approximator::Proxy *) override
    {
        ++*mCalls;
        return results;
    }
    TargetDetectors::ViewPositions results;

private:
    int *mCalls;
};

TargetDetectors::ImagePosition at(const Eigen::Vector2d &pixel)
{
    return {pixel.x(), pixel.y()};
}

} // namespace

TEST(HolOrientationDetection, ConsistencyCheckReportsOnlyTheStrayObservation)
{
    const GcpScene scene = makeGcpScene(GcpSceneOptions());
    const HolOrientation orientation(scene.imageSet);
    Bundle::GroundControlPoint record;
    for (const auto &[view, pixel] : scene.observed[0])
        record.observations[view].position = pixel;
    ASSERT_GE(record.observations.size(), 4u);
    auto stray = std::next(record.observations.begin(), 2);
    stray->second.position += Eigen::Vector2d(30, 0);
    auto disabled = std::next(record.observations.begin(), 3);
    disabled->second.position += Eigen::Vector2d(60, 0);
    disabled->second.enabled = false;
    Bundle::GroundControlPoint single;
    single.observations[0].position = Eigen::Vector2d(5, 5);

    const HolOrientation::GcpMap records{{0, record}, {1, single}};
    const auto report = orientation.findInconsistentGcpObservations(records);
    ASSERT_EQ(report.size(), 1u) << "a single observation is never reported";
    EXPECT_EQ(report.at(0), std::vector<Bundle::Id>{stray->first});
    EXPECT_EQ(orientation.findInconsistentGcpObservations(records), report);
}

TEST(HolOrientationDetection, SemiAutomaticDetectionRefinesMarksAndDropsWrongTargets)
{
    RenderedScene rendered;
    const GcpScene &scene = rendered.scene;
    HolOrientation orientation(scene.imageSet);
    orientation.setGroundControlPoints(scene.priors, false);
    markGcps(orientation, scene, {0, 1, 2, 3});
    // A mark 5 px off the target, and a mark of GCP 2 on GCP 3's target.
    const Bundle::Id offView = scene.observed[1].begin()->first;
    orientation.setMark(1, offView, scene.truePixel(1, offView) + Eigen::Vector2d(3, -4));
    Bundle::Id wrongView = 0;
    for (const auto &entry : scene.observed[2])
        if (scene.observed[3].count(entry.first) && entry.first != offView)
            wrongView = entry.first;
    ASSERT_TRUE(scene.truePixel(3, wrongView).allFinite());
    orientation.setMark(2, wrongView, scene.truePixel(3, wrongView));
    // A view that lost its pose since the marks were set (GCP 0 is seen in it).
    const Bundle::Id unoriented = std::prev(scene.observed[0].end())->first;
    scene.imageSet->bundle()->poses.erase(scene.imageSet->bundle()->views.at(unoriented).id_pose);
    const Eigen::Vector2d untouched = orientation.combinedGcps().at(0).observations.at(unoriented).position;

    Approximator::Run run;
    ASSERT_NO_THROW(orientation.detectSemiAutomaticGCPs(run.root()));

    const auto &combined = orientation.combinedGcps();
    const auto &moved = combined.at(1).observations.at(offView);
    EXPECT_TRUE(moved.enabled);
    EXPECT_FALSE(moved.automatic);
    EXPECT_LT((moved.position - scene.truePixel(1, offView)).norm(), 0.5);
    EXPECT_FALSE(combined.at(2).observations.at(wrongView).enabled) << "the consistency check drops it";
    EXPECT_EQ(combined.at(0).observations.at(unoriented).position, untouched);

    // Predicted observations of unmarked GCPs whose targets were found become ordinary ones.
    std::size_t confirmed = 0;
    for (std::size_t g = 4; g < scene.priors.size(); ++g)
        for (const auto &[view, observation] : combined.at(g).observations) {
            const Eigen::Vector2d truth = scene.truePixel(g, view);
            if (!observation.enabled || !truth.allFinite())
                continue;
            EXPECT_FALSE(observation.automatic);
            EXPECT_LT((observation.position - truth).norm(), 0.5) << "GCP " << g << " view " << view;
            ++confirmed;
        }
    EXPECT_GT(confirmed, 10u);
}

TEST(HolOrientationDetection, SemiAutomaticDetectionReadsImagesFromTheImageSetsFolder)
{
    RenderedScene rendered;
    const GcpScene &scene = rendered.scene;
    // Names relative to the image set's folder, as the image set holds them; the
    // current directory is another folder.
    for (auto &entry : scene.imageSet->bundle()->views)
        entry.second.image_path = QFileInfo(entry.second.image_path).fileName();
    ASSERT_NE(QDir::current().canonicalPath(), QDir(rendered.folder.path()).canonicalPath());
    HolOrientation orientation(scene.imageSet);
    orientation.setGroundControlPoints(scene.priors, false);
    markGcps(orientation, scene, {0, 1, 2, 3});
    const Bundle::Id offView = scene.observed[1].begin()->first;
    orientation.setMark(1, offView, scene.truePixel(1, offView) + Eigen::Vector2d(3, -4));

    Approximator::Run run;
    orientation.detectSemiAutomaticGCPs(run.root());
    const auto &moved = orientation.combinedGcps().at(1).observations.at(offView);
    EXPECT_TRUE(moved.enabled);
    EXPECT_LT((moved.position - scene.truePixel(1, offView)).norm(), 0.5) << "the mark moved onto its target";
}

TEST(HolOrientationDetection, SemiAutomaticDetectionNeedsTargetsAndASimilarity)
{
    RenderedScene rendered;
    GcpScene &scene = rendered.scene;
    HolOrientation orientation(scene.imageSet);
    orientation.setGroundControlPoints(scene.priors, true);
    markGcps(orientation, scene, {0, 1});
    const HolOrientation::GcpMap before = orientation.combinedGcps();
    Approximator::Run run;
    orientation.detectSemiAutomaticGCPs(run.root());
    EXPECT_EQ(orientation.combinedGcps().at(0).observations.size(), before.at(0).observations.size());
    for (const auto &[view, observation] : orientation.combinedGcps().at(1).observations)
        EXPECT_EQ(observation.position, before.at(1).observations.at(view).position) << "no similarity, no change";
}

TEST(HolOrientationDetection, AutomaticDetectionKeepsEnabledMarksAndChecksConsistency)
{
    GcpScene scene = makeGcpScene(GcpSceneOptions());
    for (auto &prior : scene.priors)
        prior.parameters = std::make_unique<AprilTagGCPParameters>();
    HolOrientation orientation(scene.imageSet);
    orientation.setGroundControlPoints(scene.priors, false);
    markGcps(orientation, scene, {0});
    int calls = 0;
    auto fake = std::make_unique<FakeAutomaticDetector>(&calls);
    FakeAutomaticDetector *detector = fake.get();
    orientation.setAutomaticDetector(TargetDetectors::AprilTag, std::move(fake));

    const Bundle::Id markedView = scene.observed[0].begin()->first;
    detector->results[markedView][0] = at(scene.truePixel(0, markedView) + Eigen::Vector2d(25, 0));
    Bundle::Id strayView = 0;
    for (const auto &[view, pixel] : scene.observed[1]) {
        detector->results[view][1] = at(pixel);
        strayView = view;
    }
    detector->results[strayView][1] = at(scene.observed[1].at(strayView) + Eigen::Vector2d(40, 0));

    Approximator::Run run;
    orientation.detectAutomaticGCPs(run.root());
    EXPECT_EQ(orientation.markedGcps().at(0).observations.at(markedView).position, scene.observed[0].at(markedView))
        << "an enabled mark is never overwritten";
    const Bundle::GroundControlPoint &found = orientation.markedGcps().at(1);
    EXPECT_EQ(found.observations.size(), scene.observed[1].size());
    EXPECT_FALSE(found.observations.at(strayView).enabled);
    EXPECT_TRUE(found.position.allFinite());
    EXPECT_TRUE(orientation.combinedGcps().count(1));

    // A second run reuses the detector; a disabled observation takes the new detection.
    detector->results[strayView][1] = at(scene.observed[1].at(strayView));
    orientation.detectAutomaticGCPs(run.root());
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(orientation.markedGcps().at(1).observations.at(strayView).enabled);
    EXPECT_EQ(orientation.markedGcps().at(1).observations.at(strayView).position, scene.observed[1].at(strayView));
}
