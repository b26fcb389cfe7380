#pragma once

#include "camera/Bundle.h"
#include "camera/Pose.h"
#include "tools/synthetic/Truth.h"
#include "tools/synthetic/ViewsOnlyScene.h"

#include <Eigen/Core>

#include <map>
#include <memory>
#include <vector>

class HolmvarenImageSet;
class HolOrientation;

namespace korvenda::test {

// An aligned synthetic block as structure from motion leaves it: true
// cameras, poses and tie points moved into an arbitrary local frame
// (bundle = scale * frame(world)), consumer-GPS telemetry and surveyed GCPs in
// a projected frame (survey = world + offset), and GCP image observations with
// pixel noise.
struct GcpSceneOptions
{
    int views = 20;
    int strips = 4;
    int cameras = 1;          // views alternate between this many identical cameras
    int controlPoints = 5;    // GCPs used for georeferencing
    int validationPoints = 2; // GCPs flagged as validation points
    double pixelNoise = 0.3;  // sigma of the GCP observations, pixels
    bool posePriors = true;
    synthetic::TelemetryNoise telemetry = synthetic::TelemetryNoise::rtkGps();
    synthetic::Intrinsics camera = synthetic::ViewsOnlyOptions().camera;
    double speed = 0.0;       // m/s along the strips during a rolling-shutter readout
    double turnRate = 0.0;    // degrees per second about the vertical, likewise
    QString imageFolder;      // view image paths are folder + "/" + name
    std::uint64_t seed = 7;
};

struct GcpScene
{
    synthetic::SceneTruth truth;
    std::shared_ptr<HolmvarenImageSet> imageSet;
    Pose frame;
    double scale = 0.05;
    Eigen::Vector3d offset{500000.0, 5247000.0, 400.0};
    std::vector<int> gcpPoints;                          // per GCP id, its truth surface point
    std::vector<Bundle::GroundControlPointPrior> priors; // per GCP id, survey position
    std::vector<std::map<Bundle::Id, Eigen::Vector2d>> observed; // per GCP id, noisy pixels by view

    Eigen::Vector3d toBundle(const Eigen::Vector3d &world) const { return scale * frame(world); }
    Eigen::Vector3d truePosition(std::size_t gcp) const;
    Eigen::Vector2d truePixel(std::size_t gcp, Bundle::Id view) const;
    // The 4 x 4 similarity bundle frame -> survey frame.
    Eigen::Matrix4d bundleToSurvey() const;
};

GcpScene makeGcpScene(const GcpSceneOptions &options);

// Marks the noisy observations of the GCPs (all views each) with setMark.
void markGcps(HolOrientation &orientation, const GcpScene &scene, const std::vector<std::size_t> &gcps);

} // namespace korvenda::test
