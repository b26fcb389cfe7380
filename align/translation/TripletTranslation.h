#pragma once

#include "camera/mvg/cameras/IntrinsicBase.h"

#include <Eigen/Core>

#include <array>
#include <cstdint>
#include <vector>

namespace align {

// The tracks seen by all three poses of a triplet whose rotations are known: per track, the
// camera (not owned), the undistorted pixel and the unit bearing of its observation in each
// pose's view.
struct TripletObservations
{
    std::array<Eigen::Matrix3d, 3> rotations; // world to camera
    std::vector<std::array<const mvg::cameras::IntrinsicBase *, 3>> cameras;
    std::vector<std::array<Eigen::Vector2d, 3>> pixels;
    std::vector<std::array<Eigen::Vector3d, 3>> bearings;
};

// Camera translations of a triplet (x_cam = R X + t), the first one zero.
struct TripletTranslations
{
    std::array<Eigen::Vector3d, 3> translations;
};

// L-infinity estimate of the translations from the given tracks: one linear program that
// minimises the largest tangential offset |u · p| of any observation's point p from its bearing
// (u spanning the plane orthogonal to the bearing), every point at depth 1 or more along its
// bearings (which also fixes the scale). False when the solver fails.
bool solveTripletLInfinity(const TripletObservations &observations, const std::vector<std::uint32_t> &tracks,
                           TripletTranslations &result);

// The linear estimate used on minimal samples: the least-squares null vector of the tangential
// constraints u · (R X + t) = 0 of every observation, its sign putting most points ahead.
bool solveTripletLinear(const TripletObservations &observations, const std::vector<std::uint32_t> &tracks,
                        TripletTranslations &result);

// The largest squared pixel reprojection error of a track under the translations, its point
// the one nearest to its three rays; infinity when it lies behind a camera.
double tripletTrackError(const TripletObservations &observations, const TripletTranslations &model,
                         std::size_t track);

// Robust estimate: a-contrario RANSAC over samples of 4 tracks (seeded by seed; each sample
// solved linearly), then an L-infinity refit on the inliers (at most 24 of them, evenly
// spread). Succeeds when at least minInliers tracks and half of all tracks are inliers; inliers
// lists them in ascending order.
bool estimateTripletTranslations(const TripletObservations &observations, std::uint32_t seed,
                                 std::size_t minInliers, TripletTranslations &result,
                                 std::vector<std::uint32_t> &inliers);

} // namespace align
