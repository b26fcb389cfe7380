#pragma once

#include "tools/synthetic/Flight.h"
#include "tools/synthetic/Terrain.h"
#include "tools/synthetic/Truth.h"

#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace synthetic {

// A scene without images: the truth (cameras, poses, telemetry, surface
// points with exact observations) plus what a feature and matching stage
// would have found: noisy keypoints per view and pairwise matches, some of
// them wrong, and some pairs of views that share nothing but still got
// matches (all wrong).
struct ViewsOnlyOptions
{
    Intrinsics camera = Intrinsics::make(CameraType::Pinhole, 640, 480, 500.0);
    Flight flight;
    Terrain terrain;
    TelemetryNoise telemetry = TelemetryNoise::consumerGps();
    int pointsPerView = 300;      // surface points seeded in each view
    double pixelNoise = 0.5;      // sigma of the keypoint positions, pixels
    double wrongMatchShare = 0.1; // share of each true pair's matches made wrong
    int wrongPairs = 0;           // pairs without common points given only wrong matches
    int minCommonPoints = 15;     // a pair needs this many common points for matches
    std::uint64_t seed = 1;
};

struct Keypoint
{
    Eigen::Vector2d position = Eigen::Vector2d::Zero(); // pixel, with noise
    int point = -1; // index into truth.points
};

// first and second index the keypoints of the pair's first and second view.
struct Match
{
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    bool wrong = false;
};

using ViewPair = std::pair<std::uint32_t, std::uint32_t>; // first < second

struct ViewsOnlyScene
{
    SceneTruth truth; // one camera; views named "view_0000" ...
    std::vector<std::vector<Keypoint>> keypoints; // per view, in shuffled order
    std::map<ViewPair, std::vector<Match>> matches;
    std::set<ViewPair> wrongPairs; // pairs whose matches are all wrong
};

// Builds the scene; the same options give the same scene on every machine.
// Up to thousands of views: the cost grows with views times points per view.
ViewsOnlyScene makeViewsOnlyScene(const ViewsOnlyOptions &options);

} // namespace synthetic
