#include "tools/synthetic/Synthetic.h"
#include "tools/synthetic/SyntheticBundle.h"

#include "camera/Bundle.h"
#include "camera/CameraModel.h"
#include "core/Rotations.h"

#include <Eigen/Geometry>

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace synthetic;

namespace {

struct SceneCase
{
    const char *name;
    FlightPattern pattern;
    CameraType type;
    bool rollingShutter;
};

const SceneCase kScenes[] = {
    {"nadir grid, Brown, rolling shutter", FlightPattern::NadirGrid, CameraType::BrownT2, true},
    {"oblique ring, radial K3", FlightPattern::ObliqueRing, CameraType::RadialK3, false},
    {"walk, fisheye", FlightPattern::Walk, CameraType::Fisheye, false},
    {"nadir grid, spherical", FlightPattern::NadirGrid, CameraType::Spherical, false},
};

ViewsOnlyOptions optionsFor(const SceneCase &c)
{
    ViewsOnlyOptions options;
    const bool spherical = c.type == CameraType::Spherical;
    options.camera = Intrinsics::make(c.type, spherical ? 1200 : 800, 600, 560.0);
    if (c.type == CameraType::BrownT2)
        options.camera.parameters = {560.0, 401.0, 297.5, -0.1, 0.02, 0.0, 0.001, -0.0005};
    if (c.type == CameraType::RadialK3)
        options.camera.parameters = {560.0, 399.5, 299.5, -0.15, 0.05, -0.01};
    if (c.type == CameraType::Fisheye)
        options.camera.parameters = {380.0, 399.5, 299.5, 0.02, -0.005, 0.001, 0.0};
    options.camera.rollingShutter = c.rollingShutter;
    options.camera.readoutTime = 0.03;
    options.flight.pattern = c.pattern;
    options.flight.count = 12;
    options.flight.speed = 10.0;
    options.flight.turnRate = 20.0;
    options.flight.forwardOverlap = 0.6; // the ends of a strip do not overlap
    if (c.pattern == FlightPattern::ObliqueRing) {
        options.flight.radius = 40.0;
        options.flight.height = 30.0;
    }
    if (c.pattern == FlightPattern::Walk) {
        options.flight.radius = 12.0;
        options.flight.height = 1.6;
        options.flight.arcDegrees = 120.0;
    }
    if (spherical)
        options.flight.height = 15.0;
    options.pointsPerView = 150;
    options.pixelNoise = 0.4;
    options.wrongMatchShare = 0.2;
    options.wrongPairs = 2;
    options.seed = 7;
    return options;
}

} // namespace

TEST(ViewsOnlyScene, ObservationsAreExactAndMatchesFollowTheTruth)
{
    for (const SceneCase &c : kScenes) {
        SCOPED_TRACE(c.name);
        const ViewsOnlyOptions options = optionsFor(c);
        const ViewsOnlyScene scene = makeViewsOnlyScene(options);
        const SceneTruth &truth = scene.truth;
        ASSERT_EQ(truth.views.size(), 12u);
        ASSERT_FALSE(truth.points.empty());
        const Intrinsics &camera = truth.cameras[0];

        std::size_t observations = 0;
        for (const SurfacePoint &point : truth.points) {
            // On the ground, and seen at least by the view that seeded it.
            EXPECT_NEAR(point.position.z(), options.terrain.height(point.position.x(), point.position.y()), 1e-6);
            EXPECT_FALSE(point.observations.empty());
            for (std::size_t k = 0; k < point.observations.size(); ++k) {
                const Observation &o = point.observations[k];
                if (k > 0) {
                    EXPECT_LT(point.observations[k - 1].view, o.view);
                }
                EXPECT_TRUE(camera.contains(o.pixel));
                // The exact observation is where the view's ray meets the point.
                const Ray ray = pixelRay(camera, truth.views[o.view].pose, o.pixel);
                const Eigen::Vector3d offset = point.position - ray.origin;
                EXPECT_GT(offset.dot(ray.direction), 0.0);
                EXPECT_NEAR((offset - offset.dot(ray.direction) * ray.direction).norm(), 0.0, 1e-6);
                ++observations;
            }
        }
        EXPECT_GT(observations, 2 * truth.points.size());

        // Keypoints: every observation once, moved by the pixel noise.
        double sum2 = 0.0;
        std::size_t keypoints = 0;
        for (std::size_t v = 0; v < scene.keypoints.size(); ++v)
            for (const Keypoint &keypoint : scene.keypoints[v]) {
                ASSERT_GE(keypoint.point, 0);
                bool found = false;
                for (const Observation &o : truth.points[keypoint.point].observations)
                    if (o.view == static_cast<int>(v)) {
                        sum2 += (keypoint.position - o.pixel).squaredNorm();
                        found = true;
                    }
                EXPECT_TRUE(found);
                ++keypoints;
            }
        EXPECT_EQ(keypoints, observations);
        EXPECT_NEAR(std::sqrt(sum2 / (2.0 * keypoints)), options.pixelNoise, 0.1 * options.pixelNoise);

        // Matches: right ones link the same point, wrong ones do not; the
        // share of wrong ones is as asked; wrong pairs share no true match.
        std::size_t right = 0, wrong = 0;
        for (const auto &entry : scene.matches) {
            const auto &first = scene.keypoints[entry.first.first];
            const auto &second = scene.keypoints[entry.first.second];
            ASSERT_LT(entry.first.first, entry.first.second);
            const bool wholly = scene.wrongPairs.count(entry.first) > 0;
            for (const Match &m : entry.second) {
                ASSERT_LT(m.first, first.size());
                ASSERT_LT(m.second, second.size());
                const bool same = first[m.first].point == second[m.second].point;
                EXPECT_EQ(same, !m.wrong);
                if (!wholly)
                    (m.wrong ? wrong : right) += 1;
                else
                    EXPECT_TRUE(m.wrong);
            }
        }
        EXPECT_GT(right, 0u);
        EXPECT_NEAR(double(wrong) / double(wrong + right), options.wrongMatchShare, 0.02);
        // A ring, a walk or panoramas have every pair overlapping: no pair is
        // free to be wholly wrong.
        if (c.pattern == FlightPattern::NadirGrid && c.type != CameraType::Spherical) {
            EXPECT_EQ(scene.wrongPairs.size(), 2u);
        }
        for (const ViewPair &pair : scene.wrongPairs) {
            int common = 0;
            for (const SurfacePoint &point : truth.points) {
                int seen = 0;
                for (const Observation &o : point.observations)
                    seen += o.view == static_cast<int>(pair.first) || o.view == static_cast<int>(pair.second);
                common += seen == 2;
            }
            EXPECT_LT(common, options.minCommonPoints);
        }
    }
}

TEST(ViewsOnlyScene, TheSameOptionsGiveTheSameScene)
{
    const ViewsOnlyOptions options = optionsFor(kScenes[0]);
    const ViewsOnlyScene a = makeViewsOnlyScene(options);
    const ViewsOnlyScene b = makeViewsOnlyScene(options);
    ASSERT_EQ(a.truth.points.size(), b.truth.points.size());
    for (std::size_t i = 0; i < a.truth.points.size(); ++i)
        EXPECT_EQ(a.truth.points[i].position, b.truth.points[i].position);
    ASSERT_EQ(a.matches.size(), b.matches.size());
    for (std::size_t v = 0; v < a.keypoints.size(); ++v)
        for (std::size_t k = 0; k < a.keypoints[v].size(); ++k)
            EXPECT_EQ(a.keypoints[v][k].position, b.keypoints[v][k].position);
    ViewsOnlyOptions other = options;
    other.seed = 8;
    EXPECT_NE(makeViewsOnlyScene(other).truth.points[0].position, a.truth.points[0].position);
}

TEST(ViewsOnlyScene, TelemetryCarriesTheChosenNoise)
{
    ViewsOnlyOptions options = optionsFor(kScenes[1]);
    options.flight.count = 60;
    options.pointsPerView = 5;
    for (const TelemetryNoise &noise : {TelemetryNoise::consumerGps(), TelemetryNoise::rtkGps()}) {
        options.telemetry = noise;
        const ViewsOnlyScene scene = makeViewsOnlyScene(options);
        double h2 = 0.0, v2 = 0.0;
        for (const ViewTruth &view : scene.truth.views) {
            const Eigen::Vector3d error = view.telemetry.position - view.pose.centre;
            h2 += error.head<2>().squaredNorm() / 2.0;
            v2 += error.z() * error.z();
            EXPECT_EQ(view.telemetry.rtk, noise.rtk);
            // Geographic position near the scene's UTM 32N origin.
            EXPECT_NEAR(view.telemetry.latitude, 47.37, 0.05);
            EXPECT_NEAR(view.telemetry.longitude, 9.0, 0.05);
        }
        const double n = double(scene.truth.views.size());
        EXPECT_NEAR(std::sqrt(h2 / n), noise.horizontalSigma, 0.3 * noise.horizontalSigma);
        EXPECT_NEAR(std::sqrt(v2 / n), noise.verticalSigma, 0.35 * noise.verticalSigma);
    }
}

TEST(SyntheticBundle, TheCameraLayerAgreesWithTheTruth)
{
    for (const SceneCase &c : kScenes) {
        SCOPED_TRACE(c.name);
        ViewsOnlyOptions options = optionsFor(c);
        options.pointsPerView = 40;
        const ViewsOnlyScene scene = makeViewsOnlyScene(options);
        BundleOptions bundleOptions;
        bundleOptions.truePoses = true;
        bundleOptions.landmarks = true;
        bundleOptions.focalError = 0.05;
        bundleOptions.imageFolder = QStringLiteral("/images");
        const std::unique_ptr<Bundle> bundle = makeBundle(scene.truth, bundleOptions);
        ASSERT_EQ(bundle->views.size(), scene.truth.views.size());
        EXPECT_EQ(bundle->views.at(3).image_path, QStringLiteral("/images/view_0003"));
        EXPECT_EQ(bundle->countOrientedViews(), scene.truth.views.size());
        // Every landmark observation is where the program's camera projects the point.
        const CameraModel *camera = bundle->intrinsics.at(0).camera.get();
        ASSERT_NE(camera, nullptr);
        double worst = 0.0;
        for (const auto &entry : bundle->landmarks)
            for (const auto &observation : entry.second.observations) {
                const Eigen::Vector2d pixel =
                    camera->projectWorldPoint(bundle->poses.at(observation.first), entry.second.position);
                // A rolling shutter is solved by the program in its own way; allow a hair.
                worst = std::max(worst, (pixel - observation.second.position).norm());
            }
        if (c.type == CameraType::Spherical) {
            // The program's spherical camera puts the straight-ahead direction
            // at (w / 2, h / 2); the adjuster's residual and the truth at
            // (w / 2 - 0.5, h / 2 - 0.5).
            EXPECT_NEAR(worst, std::sqrt(0.5), 1e-6);
        } else {
            EXPECT_LT(worst, c.rollingShutter ? 1e-3 : 1e-6);
        }
        // The prior camera has the chosen focal error and no distortion.
        const CameraModel *prior = bundle->intrinsics_prior.at(0).camera.get();
        if (c.type != CameraType::Spherical) {
            const Eigen::Vector3d axis(0.1, 0.05, 1.0);
            Eigen::Vector2d truePixel, priorPixel;
            scene.truth.cameras[0].project(axis, truePixel);
            Intrinsics expected = scene.truth.cameras[0];
            expected.parameters[0] *= 1.05;
            std::fill(expected.parameters.begin() + 3, expected.parameters.end(), 0.0);
            expected.project(axis, priorPixel);
            EXPECT_NEAR((prior->project(axis) - priorPixel).norm(), 0.0, 1e-9);
        }
        // Pose priors: the noisy telemetry, in the priors' own angle convention.
        for (const auto &entry : bundle->poses_prior) {
            const Telemetry &t = scene.truth.views[entry.first].telemetry;
            EXPECT_EQ(entry.second.position, t.position);
            EXPECT_NEAR((entry.second.rotation() - rotationFromAngles(t.yaw, t.pitch, t.roll)).norm(), 0.0, 1e-9);
        }
    }
}

TEST(SyntheticBundle, GimbalAnglesMeanThePriorsAngles)
{
    // The telemetry's yaw, pitch and roll are the numbers a prior holds.
    const double cases[][3] = {{0, -90, 0}, {37, -60, 0}, {-120, -45, 3}, {170, -10, -5}};
    for (const auto &c : cases) {
        EXPECT_NEAR((worldToCameraRotation(c[0], c[1], c[2], 0, 0, 0) - rotationFromAngles(c[0], c[1], c[2])).norm(),
                    0.0, 1e-9)
            << c[0] << " " << c[1] << " " << c[2];
    }
}
