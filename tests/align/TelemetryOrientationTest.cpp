#include "align/TelemetryOrientation.h"

#include "align/PosePriorAlignment.h"
#include "camera/Bundle.h"
#include "camera/CameraModel.h"
#include "camera/mvg/cameras/IntrinsicBase.h"
#include "core/Approximator.h"
#include "model/HolmvarenImageSet.h"
#include "tools/synthetic/SyntheticBundle.h"
#include "tools/synthetic/ViewsOnlyScene.h"

#include <Eigen/Geometry>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// A 20-view block with consumer-GPS telemetry of known sigma (1.5 m
// horizontal, 3 m vertical), two identical cameras (even and odd views; the odd
// ones start from a prior focalError too long),
// exact tie points, and the block moved into an arbitrary frame as structure
// from motion leaves it.
struct OrientationFixture
{
    synthetic::SceneTruth truth;
    std::shared_ptr<HolmvarenImageSet> imageSet = std::make_shared<HolmvarenImageSet>();

    explicit OrientationFixture(double focalError = 0.0)
    {
        synthetic::ViewsOnlyOptions options;
        options.flight.count = 20;
        options.flight.strips = 4;
        options.pointsPerView = 120;
        options.seed = 7;
        truth = synthetic::makeViewsOnlyScene(options).truth;
        truth.cameras.push_back(truth.cameras[0]);
        for (std::size_t i = 1; i < truth.views.size(); i += 2)
            truth.views[i].camera = 1;

        synthetic::BundleOptions bundleOptions;
        bundleOptions.truePoses = true;
        bundleOptions.landmarks = true;
        bundleOptions.focalError = focalError;
        bundleOptions.keepDistortion = true;
        std::unique_ptr<Bundle> bundle = synthetic::makeBundle(truth, bundleOptions);
        // The second camera starts from its (possibly wrong) prior, the first from the truth.
        CameraIntrinsicParameters &second = bundle->intrinsics.at(1);
        second = bundle->intrinsics_prior.at(1);
        second.camera.reset(second.camera->clone());
        const Pose frame(Eigen::AngleAxisd(0.7, Eigen::Vector3d(1, 2, 3).normalized()).toRotationMatrix(),
                         Eigen::Vector3d(30.0, -20.0, 5.0));
        applySimilarity(*bundle, frame, 0.05);
        imageSet->setBundle(*bundle);
        imageSet->syncMetadata();
    }

    Eigen::Vector3d trueCentre(std::size_t view) const { return truth.views[view].pose.centre; }
};

double meanDistance(const std::vector<double> &values)
{
    double sum = 0.0;
    for (const double v : values)
        sum += v;
    return sum / static_cast<double>(values.size());
}

TEST(TelemetryOrientation, RefinesTheBlockTowardsTheTruth)
{
    OrientationFixture fixture;
    const Eigen::Vector3d centreBefore = fixture.imageSet->bundle()->poses.at(3).center();
    TelemetryOrientation orientation(fixture.imageSet);
    Approximator::Run run;
    ASSERT_TRUE(orientation.orientateWithTelemetry(&run.root()));
    EXPECT_EQ(run.root().asStepper(50)->done(), 50u) << "the stepper is completed on success";
    // The project is untouched until the result is applied.
    EXPECT_EQ(fixture.imageSet->bundle()->poses.at(3).center(), centreBefore);

    const Bundle &result = *orientation.bundle();
    std::vector<double> priorErrors;
    std::vector<double> resultErrors;
    for (const auto &[id, pose] : result.poses) {
        priorErrors.push_back((result.poses_prior.at(id).cameraCenter() - fixture.trueCentre(id)).norm());
        resultErrors.push_back((pose.center() - fixture.trueCentre(id)).norm());
    }
    ASSERT_EQ(resultErrors.size(), fixture.truth.views.size());
    EXPECT_LT(meanDistance(resultErrors), 0.5 * meanDistance(priorErrors));

    const auto errors = orientation.cameraPositionErrors();
    EXPECT_EQ(static_cast<std::size_t>(errors.size()), result.poses.size());
    EXPECT_EQ(errors.value(4), result.poses_prior.at(4).cameraCenter() - result.poses.at(4).center());

    QSignalSpy changed(fixture.imageSet->bundle().get(), &Bundle::bundleChanged);
    orientation.applyTelemetryOrientation();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(fixture.imageSet->bundle()->poses.at(3).center(), result.poses.at(3).center());
}

TEST(TelemetryOrientation, ExactlyTheLockedCameraStaysConstant)
{
    // The lock on the adjusted camera, or only on its prior calibration (an
    // alignment hands its adjusted cameras back unlocked).
    for (const bool onPrior : {false, true}) {
        SCOPED_TRACE(onPrior ? "locked prior" : "locked camera");
        OrientationFixture fixture(0.01); // the free camera starts 1 % long, the locked one true
        Bundle &bundle = *fixture.imageSet->bundle();
        if (onPrior) {
            bundle.intrinsics_prior.at(0).camera = synthetic::makeCameraModel(fixture.truth.cameras[0]);
            bundle.intrinsics_prior.at(0).camera->setLocked(true);
        } else {
            bundle.intrinsics.at(0).camera->setLocked(true);
        }
        const std::vector<double> locked = bundle.intrinsics.at(0).camera->intrinsic()->getParams();
        const std::vector<double> free = bundle.intrinsics.at(1).camera->intrinsic()->getParams();

        TelemetryOrientation orientation(fixture.imageSet);
        ASSERT_TRUE(orientation.orientateWithTelemetry());
        const Bundle &result = *orientation.bundle();
        EXPECT_EQ(result.intrinsics.at(0).camera->intrinsic()->getParams(), locked);
        const double trueFocal = fixture.truth.cameras[1].parameters[0];
        const double refinedFocal = result.intrinsics.at(1).camera->intrinsic()->getParams()[0];
        EXPECT_LT(std::abs(refinedFocal - trueFocal), 0.5 * std::abs(free[0] - trueFocal));
    }
}

TEST(TelemetryOrientation, FailuresApplyNothing)
{
    struct Case
    {
        const char *name;
        bool fewPriors; // two priors without precision: no similarity onto the telemetry
        bool stop;      // the run is stopped: the solver's callback aborts it
        std::uint64_t stepsAfter;
    };
    const std::vector<Case> cases = {
        {"under three priors", true, false, 0},
        {"stopped in the solve", false, true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OrientationFixture fixture;
        Bundle &bundle = *fixture.imageSet->bundle();
        if (c.fewPriors)
            for (auto it = bundle.poses_prior.begin(); it != bundle.poses_prior.end();) {
                it->second.position_precision.setZero();
                it = it->first >= 2 ? bundle.poses_prior.erase(it) : std::next(it);
            }
        const Eigen::Vector3d centre = bundle.poses.at(5).center();
        Approximator::Run run;
        if (c.stop)
            run.control().stop();
        TelemetryOrientation orientation(fixture.imageSet);
        EXPECT_FALSE(orientation.orientateWithTelemetry(&run.root()));
        EXPECT_EQ(run.root().asStepper(50)->done(), c.stepsAfter);
        EXPECT_THROW(orientation.applyTelemetryOrientation(), std::logic_error);
        EXPECT_EQ(fixture.imageSet->bundle()->poses.at(5).center(), centre);
    }
}

TEST(TelemetryOrientation, ProxyAlreadyTurnedIntoAMain)
{
    OrientationFixture fixture;
    Approximator::Run run;
    run.root().cast<Approximator::Main>(1);
    TelemetryOrientation orientation(fixture.imageSet);
    EXPECT_THROW(orientation.orientateWithTelemetry(&run.root()), std::runtime_error);
    EXPECT_FALSE(orientation.bundle());
}

} // namespace
