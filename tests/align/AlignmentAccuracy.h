#pragma once

#include "tools/synthetic/Truth.h"

#include <Eigen/Core>

class Bundle;

// How far an aligned bundle lies from the truth of its scene, after the
// similarity that carries the oriented camera centres onto the true ones.
// View ids are the views' indices in the truth.
struct AlignmentAccuracy
{
    bool ok = false;                     // a similarity was found
    std::size_t oriented = 0;            // views with a pose
    double medianRotationDegrees = 0.0;  // of the oriented views
    double medianCentreError = 0.0;      // metres of the truth
    double meanBaseline = 0.0;           // mean distance of consecutive true centres
    Eigen::Matrix4d similarity = Eigen::Matrix4d::Identity(); // bundle frame -> truth frame
};

AlignmentAccuracy alignmentAccuracy(const Bundle &bundle, const synthetic::SceneTruth &truth);
