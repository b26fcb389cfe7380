#pragma once

#include "camera/mvg/Types.h"

#include <Eigen/Core>

#include <map>

namespace mvg::sfm {

// One image measurement of a landmark.
struct Observation
{
    Eigen::Vector2d x = Eigen::Vector2d::Zero(); // pixels, centre of the top-left pixel at (0, 0)
    IndexT id_feat = UndefinedIndexT;
    // Feature scale; reprojection residuals of tie points are divided by it.
    float scale = 1.0f;

    Observation() = default;
    Observation(const Eigen::Vector2d &pixel, IndexT featureId, float scale_ = 1.0f)
        : x(pixel), id_feat(featureId), scale(scale_)
    {
    }
};

// Observations of one landmark by view id.
using Observations = std::map<IndexT, Observation>;

// A 3-D point in world coordinates with its observations.
struct Landmark
{
    Eigen::Vector3d X = Eigen::Vector3d::Zero();
    Observations obs;
};

using Landmarks = std::map<IndexT, Landmark>;

} // namespace mvg::sfm
