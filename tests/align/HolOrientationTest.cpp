#include "align/HolOrientation.h"

#include "GcpTestScene.h"
#include "align/GcpGeometry.h"
#include "camera/CameraModel.h"
#include "camera/Pinhole.h"
#include "camera/mvg/system/C_Progress.h"
#include "core/Approximator.h"
#include "model/HolmvarenImageSet.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextStream>
#include <gtest/gtest.h>

using korvenda::test::GcpScene;
using korvenda::test::GcpSceneOptions;
using korvenda::test::makeGcpScene;
using korvenda::test::markGcps;

namespace {

// The largest distance between T(bundle position) and the survey position of the true points.
double worstMapping(const Eigen::Matrix4d &t, const GcpScene &scene)
{
    double worst = 0.0;
    for (std::size_t g = 0; g < scene.gcpPoints.size(); ++g) {
        const Eigen::Vector3d world = scene.truePosition(g);
        worst = std::max(worst, (transformPoint(t, scene.toBundle(world)) - (world + scene.offset)).norm());
    }
    return worst;
}

std::vector<std::size_t> range(std::size_t first, std::size_t last)
{
    std::vector<std::size_t> ids;
    for (std::size_t i = first; i < last; ++i)
        ids.push_back(i);
    return ids;
}

class CancellingProgress : public mvg::system::C_Progress
{
public:
    bool isCanceled() const override { return true; }
};

} // namespace

TEST(HolOrientation, ConstructionIndexesTiePointsAndTakesTheProjectsGcps)
{
    GcpScene scene = makeGcpScene(GcpSceneOptions());
    // GCP records already in the project become marked and triangulated on the working bundle.
    Bundle bundle;
    bundle.copyFrom(*scene.imageSet->bundle());
    for (std::size_t g = 0; g < scene.priors.size(); ++g) {
        bundle.ground_control_points_prior[g] = scene.priors[g];
        for (const auto &[view, pixel] : scene.observed[g])
            bundle.ground_control_points[g].observations[view].position = pixel;
    }
    scene.imageSet->setBundle(bundle);
    HolOrientation orientation(scene.imageSet);
    EXPECT_FALSE(orientation.isLocalCoordinateSystem());
    EXPECT_TRUE(HolOrientation(scene.imageSet, true).isLocalCoordinateSystem());

    for (const auto &[viewId, view] : bundle.views) {
        std::size_t count = 0;
        for (const auto &entry : bundle.landmarks)
            count += entry.second.observations.count(viewId);
        EXPECT_EQ(orientation.landmarksInView(viewId).size(), count);
    }
    EXPECT_THROW(orientation.landmarksInView(9999), std::out_of_range);
    ASSERT_EQ(orientation.markedGcps().size(), scene.priors.size());
    for (std::size_t g = 0; g < scene.priors.size(); ++g)
        EXPECT_LT((orientation.markedGcps().at(g).position - scene.toBundle(scene.truePosition(g))).norm(),
                  0.1 * scene.scale);
}

TEST(HolOrientation, MergeKeepsEnabledDestinationObservationsAndPositions)
{
    Bundle::GroundControlPoint destination;
    destination.position = Eigen::Vector3d(1, 2, 3);
    destination.observations[1].position = Eigen::Vector2d(10, 10);
    destination.observations[2].position = Eigen::Vector2d(20, 20);
    destination.observations[2].enabled = false;
    destination.observations[3].position = Eigen::Vector2d(30, 30);
    destination.observations[3].enabled = false;
    Bundle::GroundControlPoint source;
    source.position = Eigen::Vector3d(7, 8, 9);
    source.observations[1].position = Eigen::Vector2d(11, 11);          // enabled onto enabled: kept
    source.observations[2].position = Eigen::Vector2d(21, 21);          // enabled onto disabled: taken
    source.observations[2].automatic = true;
    source.observations[3].position = Eigen::Vector2d(31, 31);          // disabled onto disabled: kept
    source.observations[3].enabled = false;
    source.observations[4].position = Eigen::Vector2d(41, 41);          // new view: copied
    HolOrientation::GcpMap into{{5, destination}};
    HolOrientation::mergeGcps(into, {{5, source}, {6, source}});
    const Bundle::GroundControlPoint &merged = into.at(5);
    EXPECT_EQ(merged.position, destination.position);
    EXPECT_EQ(merged.observations.at(1).position, Eigen::Vector2d(10, 10));
    EXPECT_EQ(merged.observations.at(2).position, Eigen::Vector2d(21, 21));
    EXPECT_TRUE(merged.observations.at(2).enabled);
    EXPECT_TRUE(merged.observations.at(2).automatic);
    EXPECT_EQ(merged.observations.at(3).position, Eigen::Vector2d(30, 30));
    EXPECT_EQ(merged.observations.at(4).position, Eigen::Vector2d(41, 41));
    EXPECT_EQ(into.at(6).position, source.position);
}

struct TransformationCase
{
    const char *name;
    int control;             // marked control points (ids 0 ..)
    bool validation;         // also mark one validation point
    bool local;
    bool includeValidation;
    bool expectOk;
    double tolerance;        // metres, largest mapping error of the estimate
};

class EstimateTransformation : public ::testing::TestWithParam<TransformationCase>
{
};

TEST_P(EstimateTransformation, UsesGcpsThenTelemetry)
{
    const TransformationCase c = GetParam();
    GcpSceneOptions options;
    options.controlPoints = 5;
    options.validationPoints = 2;
    const GcpScene scene = makeGcpScene(options);
    HolOrientation orientation(scene.imageSet);
    orientation.setGroundControlPoints(scene.priors, c.local);
    std::vector<std::size_t> marked = range(0, static_cast<std::size_t>(c.control));
    if (c.validation)
        marked.push_back(5);
    markGcps(orientation, scene, marked);

    bool ok = !c.expectOk;
    const Eigen::Matrix4d t = orientation.estimateTransformation(&ok, c.includeValidation, false);
    EXPECT_EQ(ok, c.expectOk);
    if (c.expectOk)
        EXPECT_LT(worstMapping(t, scene), c.tolerance);
    else
        EXPECT_TRUE(t.isIdentity());
    if (!c.includeValidation)
        EXPECT_EQ(orientation.canEstimateTransformation(false), c.expectOk);
}

INSTANTIATE_TEST_SUITE_P(
    HolOrientation, EstimateTransformation,
    ::testing::Values(TransformationCase{"fourControlPoints", 4, false, true, false, true, 0.1},
                      TransformationCase{"twoControlPointsAndTelemetry", 2, false, false, false, true, 0.2},
                      TransformationCase{"twoControlPointsLocal", 2, false, true, false, false, 0.0},
                      TransformationCase{"validationPointLeftOut", 2, true, true, false, false, 0.0},
                      TransformationCase{"validationPointIncluded", 2, true, true, true, true, 0.1}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(HolOrientation, ValidationPointsCountForErrorsAndPredictions)
{
    const GcpScene scene = makeGcpScene(GcpSceneOptions());
    HolOrientation orientation(scene.imageSet);
    orientation.setGroundControlPoints(scene.priors, true);
    markGcps(orientation, scene, {0, 1, 5});
    EXPECT_FALSE(orientation.canEstimateTransformation(false));
    const HolOrientation::PositionMap errors = orientation.estimatedGcpErrors();
    ASSERT_EQ(errors.size(), 3u);
    for (const auto &entry : errors)
        EXPECT_LT(entry.second.norm(), 0.1);
    // Every prior gets a record, the unmarked ones with predictions.
    EXPECT_EQ(orientation.combinedGcps().size(), scene.priors.size());
}

TEST(HolOrientation, PredictedObservationsLieOnTheTargets)
{
    const GcpScene scene = makeGcpScene(GcpSceneOptions());
    HolOrientation orientation(scene.imageSet);
    orientation.setGroundControlPoints(scene.priors, false);
    markGcps(orientation, scene, {0, 1, 2, 3});
    std::size_t checked = 0;
    for (std::size_t g = 4; g < scene.priors.size(); ++g) {
        const Bundle::GroundControlPoint &record = orientation.combinedGcps().at(g);
        EXPECT_FALSE(record.position.allFinite()) << "an unmarked GCP keeps no position";
        for (const auto &[view, observation] : record.observations) {
            EXPECT_FALSE(observation.enabled);
            EXPECT_TRUE(observation.automatic);
            const Eigen::Vector2d truth = scene.truePixel(g, view);
            if (!truth.allFinite())
                continue;
            EXPECT_LT((observation.position - truth).norm(), 1.0) << "GCP " << g << " view " << view;
            ++checked;
        }
    }
    EXPECT_GT(checked, 5u);
    // A marked GCP gets predictions only in the views without a mark.
    for (const auto &[view, observation] : orientation.combinedGcps().at(0).observations)
        EXPECT_EQ(observation.automatic, scene.observed[0].count(view) == 0);
}

TEST(HolOrientation, TelemetryToGcpOffsetIsTheMeanDisagreement)
{
    const GcpScene scene = makeGcpScene(GcpSceneOptions());
    HolOrientation orientation(scene.imageSet);
    orientation.setGroundControlPoints(scene.priors, false);
    bool ok = true;
    EXPECT_EQ(orientation.telemetryToGcpOffset(&ok), Eigen::Vector3d::Zero()) << "no GCP yet";
    EXPECT_FALSE(ok);
    markGcps(orientation, scene, {0, 1, 2});
    ok = true;
    // RTK telemetry (2 cm, 3 cm) against the GCPs.
    EXPECT_LT(orientation.telemetryToGcpOffset(&ok).norm(), 0.1);
    EXPECT_TRUE(ok);
    orientation.setLocalCoordinateSystem(true);
    EXPECT_EQ(orientation.telemetryToGcpOffset(&ok), Eigen::Vector3d::Zero());
    EXPECT_FALSE(ok);
}

TEST(HolOrientation, AdjustmentGeoreferencesTheBlock)
{
    const GcpScene scene = makeGcpScene(GcpSceneOptions());
    HolOrientation orientation(scene.imageSet);
    orientation.setGroundControlPoints(scene.priors, false);
    markGcps(orientation, scene, range(0, scene.priors.size()));
    const Eigen::Vector3d before = scene.imageSet->bundle()->poses.at(3).center();
    ASSERT_TRUE(orientation.adjustWithoutProgress());
    EXPECT_EQ(scene.imageSet->bundle()->poses.at(3).center(), before) << "the project waits for apply";

    const Bundle &result = orientation.workingBundle();
    double worstCentre = 0.0;
    for (std::size_t v = 0; v < scene.truth.views.size(); ++v) {
        ASSERT_TRUE(result.poses.count(v)) << "view " << v;
        worstCentre = std::max(worstCentre,
                               (result.poses.at(v).center() - (scene.truth.views[v].pose.centre + scene.offset)).norm());
    }
    // 0.3 px at about 12 px per metre: centimetres.
    EXPECT_LT(worstCentre, 0.1);
    for (std::size_t g = 5; g < scene.priors.size(); ++g) {
        ASSERT_TRUE(result.ground_control_points.count(g));
        EXPECT_LT((result.ground_control_points.at(g).position - scene.priors[g].position).norm(), 0.1)
            << "validation point " << g;
    }

    QSignalSpy changed(scene.imageSet->bundle().get(), &Bundle::bundleChanged);
    orientation.apply();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(scene.imageSet->bundle()->poses.at(3).center(), result.poses.at(3).center());
    EXPECT_EQ(scene.imageSet->bundle()->ground_control_points.size(), scene.priors.size());
}

TEST(HolOrientation, AdjustmentWithoutSimilarityOrCancelledFails)
{
    const GcpScene scene = makeGcpScene(GcpSceneOptions());
    HolOrientation orientation(scene.imageSet);
    orientation.setGroundControlPoints(scene.priors, true);
    markGcps(orientation, scene, {0, 1});
    EXPECT_FALSE(orientation.adjustWithoutProgress()) << "two GCPs in a local frame give no similarity";

    markGcps(orientation, scene, {2, 3});
    CancellingProgress cancelling;
    EXPECT_FALSE(orientation.adjustWithGcpAndTelemetry(&cancelling));
    // The working bundle holds the rebuilt project bundle with the orientation's GCP data.
    const Bundle &project = *scene.imageSet->bundle();
    for (const auto &[id, pose] : project.poses)
        EXPECT_EQ(orientation.workingBundle().poses.at(id).center(), pose.center());
    EXPECT_EQ(orientation.workingBundle().ground_control_points_prior.size(), scene.priors.size());
    EXPECT_TRUE(orientation.workingBundle().local);
}

TEST(HolOrientation, OrientateReportsThroughTheCallersProgress)
{
    const GcpScene scene = makeGcpScene(GcpSceneOptions());
    HolOrientation orientation(scene.imageSet);
    orientation.setGroundControlPoints(scene.priors, false);
    markGcps(orientation, scene, {0, 1, 2, 3});
    Approximator::Run run;
    EXPECT_TRUE(orientation.orientate(run.root()));
    EXPECT_EQ(run.root().asStepper(1)->done(), 1u);

    Approximator::Run stopped;
    stopped.control().stop();
    bool adjusted = true;
    try {
        adjusted = orientation.orientate(stopped.root());
    } catch (const std::runtime_error &) {
        adjusted = false; // the "stopped" error of a check point
    }
    EXPECT_FALSE(adjusted) << "a stopped run never reports an adjustment";
}

class LockedCalibrations : public ::testing::TestWithParam<int>
{
};

TEST_P(LockedCalibrations, ExactlyTheLockedCamerasStayConstant)
{
    const int locked = GetParam();
    GcpSceneOptions options;
    options.cameras = 3;
    const GcpScene scene = makeGcpScene(options);
    Bundle &project = *scene.imageSet->bundle();
    // Start every camera 1 % off, so that refinement visibly moves the free ones.
    for (auto &[id, intrinsic] : project.intrinsics) {
        auto *pinhole = dynamic_cast<Pinhole *>(intrinsic.camera.get());
        ASSERT_NE(pinhole, nullptr);
        pinhole->setFocalLength(pinhole->focalLength() * 1.01);
        pinhole->updateIntrinsic();
        pinhole->setLocked(static_cast<int>(id) < locked);
    }
    HolOrientation orientation(scene.imageSet);
    orientation.setGroundControlPoints(scene.priors, false);
    markGcps(orientation, scene, range(0, 5));
    ASSERT_TRUE(orientation.adjustWithoutProgress());
    for (const auto &[id, intrinsic] : project.intrinsics) {
        const double focal = dynamic_cast<Pinhole *>(intrinsic.camera.get())->focalLength();
        const double adjusted =
            dynamic_cast<Pinhole *>(orientation.workingBundle().intrinsics.at(id).camera.get())->focalLength();
        if (static_cast<int>(id) < locked)
            EXPECT_EQ(adjusted, focal) << "locked camera " << id;
        else
            EXPECT_NE(adjusted, focal) << "free camera " << id;
    }
}

INSTANTIATE_TEST_SUITE_P(HolOrientation, LockedCalibrations, ::testing::Values(1, 2));

TEST(HolOrientation, ImagePositionsRoundTrip)
{
    const GcpScene scene = makeGcpScene(GcpSceneOptions());
    HolOrientation orientation(scene.imageSet);
    orientation.setGroundControlPoints(scene.priors, false);
    markGcps(orientation, scene, {0, 1, 2, 3});
    const Bundle::Id someView = orientation.combinedGcps().at(1).observations.begin()->first;
    orientation.setObservationEnabled(1, someView, false);
    orientation.setObservationPosition(1, someView, Eigen::Vector2d(1234.5678, 20.004));

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("gcp_detections.csv"));
    ASSERT_TRUE(orientation.exportGcpImagePositions(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("GCP2;%1;1234.57;20.00;0\n")
                                  .arg(QFileInfo(scene.imageSet->bundle()->views.at(someView).image_path)
                                           .completeBaseName())));
    file.close();

    HolOrientation reread(scene.imageSet);
    reread.setGroundControlPoints(scene.priors, false);
    ASSERT_TRUE(reread.importGcpObservations(path));
    std::size_t lines = 0;
    for (const auto &[id, record] : orientation.combinedGcps()) {
        for (const auto &[view, observation] : record.observations) {
            const auto &back = reread.markedGcps().at(id).observations.at(view);
            EXPECT_NEAR(back.position.x(), observation.position.x(), 0.005);
            EXPECT_NEAR(back.position.y(), observation.position.y(), 0.005);
            EXPECT_EQ(back.enabled, observation.enabled);
            EXPECT_FALSE(back.automatic) << "predicted observations come back as ordinary ones";
            ++lines;
        }
    }
    EXPECT_EQ(static_cast<std::size_t>(text.count(QLatin1Char('\n'))), lines);
}

TEST(HolOrientation, ImagePositionExportAndImportRefuseWhatTheyCannotKeep)
{
    const GcpScene scene = makeGcpScene(GcpSceneOptions());
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("positions.csv"));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old content\n");
    }
    std::vector<Bundle::GroundControlPointPrior> priors = scene.priors;
    priors[1].name = QStringLiteral("GCP;2");
    HolOrientation orientation(scene.imageSet);
    orientation.setGroundControlPoints(priors, false);
    markGcps(orientation, scene, {0, 1, 2});
    EXPECT_FALSE(orientation.exportGcpImagePositions(path)) << "a name holding the separator";
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("old content\n"));

    // Nothing usable in the file, or no file: false, and the marks stay.
    const HolOrientation::GcpMap marked = orientation.markedGcps();
    EXPECT_FALSE(orientation.importGcpObservations(path));
    EXPECT_FALSE(orientation.importGcpObservations(folder.filePath(QStringLiteral("missing.csv"))));
    EXPECT_EQ(orientation.markedGcps().size(), marked.size());
}

struct RollingShutterCase
{
    const char *name;
    bool consumerGps;        // else RTK telemetry
    bool localFrame;         // GCPs in a local frame: no telemetry in the adjustment
    double rotationDegrees;  // median rotation error allowed
};

class RollingShutterGcpAdjustment : public ::testing::TestWithParam<RollingShutterCase>
{
};

// A nadir grid shot with a rolling shutter at 15 m/s, its velocities at zero
// as the global engine leaves them and no velocity in the telemetry. The GCPs
// fix the block's tilt, so the adjustment recovers the velocity, whereas held
// at zero it would leave the readout motion to a tilt of the block (measured:
// 0.2, 2.5 and 2.8 degrees against 0.06, 0.43 and 0.91 freed; the same block
// with a global shutter gives 0.03, 0.31 and 0.50).
TEST_P(RollingShutterGcpAdjustment, RecoversTheVelocityFromZero)
{
    const RollingShutterCase c = GetParam();
    GcpSceneOptions options;
    options.camera = synthetic::Intrinsics::make(synthetic::CameraType::RadialK3, 640, 480, 560.0);
    options.camera.parameters = {560.0, 319.5, 239.5, -0.1, 0.03, -0.005};
    options.camera.rollingShutter = true;
    options.camera.readoutTime = 0.05;
    options.speed = 15.0;
    if (c.consumerGps)
        options.telemetry = synthetic::TelemetryNoise::consumerGps();
    const GcpScene scene = makeGcpScene(options);
    for (auto &[id, pose] : scene.imageSet->bundle()->poses)
        pose.motion() = Pose::Motion();
    HolOrientation orientation(scene.imageSet);
    orientation.setGroundControlPoints(scene.priors, c.localFrame);
    markGcps(orientation, scene, range(0, scene.priors.size()));
    ASSERT_TRUE(orientation.adjustWithoutProgress());

    const Bundle &result = orientation.workingBundle();
    std::vector<double> rotationErrors, velocityErrors;
    for (std::size_t v = 0; v < scene.truth.views.size(); ++v) {
        ASSERT_TRUE(result.poses.count(v)) << "view " << v;
        const Pose &pose = result.poses.at(v);
        const synthetic::Pose &truth = scene.truth.views[v].pose;
        rotationErrors.push_back(Eigen::AngleAxisd(pose.rotation() * truth.rotation.transpose()).angle() * 180.0 /
                                 M_PI);
        velocityErrors.push_back((pose.motion().center - truth.motionCentre).norm());
    }
    const auto median = [](std::vector<double> values) {
        std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
        return values[values.size() / 2];
    };
    // The true displacement over half the readout is 0.375 m along the strip.
    EXPECT_LT(median(velocityErrors), 0.1);
    EXPECT_LE(median(rotationErrors), c.rotationDegrees);
}

INSTANTIATE_TEST_SUITE_P(
    HolOrientation, RollingShutterGcpAdjustment,
    ::testing::Values(RollingShutterCase{"RtkTelemetry", false, false, 0.1},
                      RollingShutterCase{"ConsumerGps", true, false, 0.6},
                      RollingShutterCase{"LocalFrame", false, true, 1.2}),
    [](const ::testing::TestParamInfo<RollingShutterCase> &info) { return info.param.name; });
