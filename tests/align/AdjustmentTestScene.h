#pragma once

#include "camera/mvg/sfm/SfM_Data.h"
#include "tools/synthetic/ViewsOnlyScene.h"

#include <cstdint>

namespace korvenda::test {

// A views-only synthetic scene and its truth as an SfM scene.
struct AdjustmentScene
{
    synthetic::ViewsOnlyScene source;
    mvg::sfm::SfM_Data truth; // true intrinsics, poses with motion, surface points, exact observations
};

struct AdjustmentSceneOptions
{
    synthetic::CameraType type = synthetic::CameraType::Pinhole;
    bool rollingShutter = false;
    int views = 12;
    bool ring = true; // an oblique ring (strong geometry), else a nadir grid
    int pointsPerView = 100;
    bool posePriors = false; // the truth's telemetry as ViewPriors
    std::uint64_t seed = 1;
};

// Builds the scene through the generator's bundle and bundleToSfmData.
AdjustmentScene makeAdjustmentScene(const AdjustmentSceneOptions &options);

// Returns a copy that shares no view or intrinsic with scene.
mvg::sfm::SfM_Data deepCopy(const mvg::sfm::SfM_Data &scene);

// Perturbations of a scene before an adjustment, all drawn from seed.
struct Perturbation
{
    double pixelNoise = 0.5;        // sigma added to every tie-point observation, pixels
    double rotationDegrees = 0.3;   // sigma per axis
    double centreMetres = 0.3;      // sigma per axis
    double pointMetres = 0.2;       // sigma per axis
    double focalShare = 0.02;       // focal length times 1 + this
    double principalPixels = 3.0;   // added to cx and cy
    double distortionShare = 0.2;   // distortion coefficients times 1 - this
    std::uint64_t seed = 7;
};

void perturb(mvg::sfm::SfM_Data &scene, const Perturbation &perturbation);

// Switches on the motion prior of every ViewPriors of scene: the true motion
// centre plus noise of sigma (metres), with that standard deviation.
void addMotionPriors(mvg::sfm::SfM_Data &scene, const mvg::sfm::SfM_Data &truth, double sigma, std::uint64_t seed);

// Per-component RMS, in pixels, of the residuals of the tie-point
// observations through the adjuster's own residual functors (scale 1, no weight).
double residualRms(const mvg::sfm::SfM_Data &scene);

// The Jacobian of every tie-point residual (rows in landmark, then view
// order; weighted as the adjuster weights them with tiePointSigma 1) by central
// differences: columns per pose the block elements that the extrinsics bits
// adjust (ascending), then per landmark X when withStructure.
Eigen::MatrixXd numericJacobian(const mvg::sfm::SfM_Data &scene, std::uint32_t extrinsics, bool withStructure);

// The largest distance between a camera centre of scene, carried onto truth
// by the best similarity of all centres (FindRTS), and the true centre; and
// the largest angle (radians) between the carried and the true rotation.
struct GaugeFreeError
{
    double centre = 0.0;
    double rotation = 0.0;
    bool ok = false;
};
GaugeFreeError errorUpToSimilarity(const mvg::sfm::SfM_Data &scene, const mvg::sfm::SfM_Data &truth);

// The largest absolute distance between camera centres of scene and truth.
double largestCentreError(const mvg::sfm::SfM_Data &scene, const mvg::sfm::SfM_Data &truth);

} // namespace korvenda::test
