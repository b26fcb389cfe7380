#pragma once

#include "camera/mvg/Types.h"
#include "camera/mvg/sfm/Features_Provider.h"
#include "camera/mvg/sfm/Matches_Provider.h"
#include "camera/mvg/sfm/SfM_Data.h"
#include "tools/synthetic/ViewsOnlyScene.h"

#include <Eigen/Core>

#include <cstdint>
#include <map>

namespace korvenda::test {

// What the translation solver takes, built from a views-only synthetic scene: a nadir grid seen
// by a radial-distortion camera with noisy keypoints, wrong matches and wholly wrong pairs. View
// and pose ids are the view's index; one intrinsic (id 0).
struct SolverSceneOptions
{
    int views = 48;
    int strips = 4;
    int pointsPerView = 100;
    double pixelNoise = 0.5;
    double wrongMatchShare = 0.2;
    int wrongPairs = 1;
    double k1 = -0.08;
    double rotationNoiseDeg = 0.0; // sigma of a random rotation error per pose
    double positionJitter = synthetic::Flight().positionJitter; // metres off the planned path
    std::uint64_t seed = 1;
};

struct SolverScene
{
    synthetic::ViewsOnlyScene source;
    mvg::sfm::SfM_Data scene; // views and the intrinsic, no poses
    mvg::sfm::Features_Provider features;
    mvg::sfm::Matches_Provider matches;
    std::map<mvg::IndexT, Eigen::Matrix3d> rotations;  // world to camera, with the chosen noise
    std::map<mvg::Pair, double> rotationResiduals;     // every matched pose pair, 0.1 degrees
    std::map<mvg::IndexT, Eigen::Vector3d> trueCentres;
    double spacing = 1.0; // median distance of a camera to its nearest neighbour
};

SolverScene makeSolverScene(const SolverSceneOptions &options);

// A quick scene: 16 views in 2 strips, 150 points per view, 10 % wrong matches, no wrong pair.
SolverScene makeSmallSolverScene();

// Median angle in degrees between the directions and the true ones (from the first pose of the
// key towards the second).
double medianDirectionErrorDeg(const std::map<mvg::Pair, Eigen::Vector3d> &directions,
                               const std::map<mvg::IndexT, Eigen::Vector3d> &trueCentres);

// Median and largest distance between the centres carried onto the true ones by their best
// similarity (Umeyama) and the true centres, for the poses in centres (zero below three poses).
struct PlacementError
{
    double median = 0.0;
    double largest = 0.0;
};
// RMS in pixels of the reprojection errors (norms) of every observation of the structure.
double reprojectionRms(const mvg::sfm::SfM_Data &scene);

PlacementError placementErrors(const std::map<mvg::IndexT, Eigen::Vector3d> &centres,
                               const std::map<mvg::IndexT, Eigen::Vector3d> &trueCentres);

} // namespace korvenda::test
