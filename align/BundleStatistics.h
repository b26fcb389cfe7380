#pragma once

#include <cstddef>

class Bundle;

// Summary figures of an aligned bundle, for tests, benchmarks and reports.
struct BundleStatistics
{
    // Mean, median, RMS and maximum of a set of non-negative values (all 0 when empty).
    struct Spread
    {
        std::size_t count = 0;
        double mean = 0.0;
        double median = 0.0;
        double rms = 0.0;
        double max = 0.0;
    };

    std::size_t orientedViews = 0;
    std::size_t tiePoints = 0;    // tie points with at least one observation in an oriented view
    std::size_t observations = 0; // their observations in oriented views
    double meanTrackLength = 0.0; // observations per tie point
    // In pixels, as colmap's model_analyzer reports it: per tie point the mean
    // over its observations, then the mean over the tie points.
    double meanReprojectionError = 0.0;
    // In pixels, over all observations.
    double rmsReprojectionError = 0.0;
    // |camera centre - PosePrior::cameraCenter| over the oriented views whose
    // pose has a prior with a known position, in the bundle's units.
    Spread telemetryResiduals;
};

// Counts and errors of the bundle's oriented views and tie points. Reprojection
// uses each view's camera with its pose (rolling-shutter motion included);
// observations in views that are not oriented are left out.
BundleStatistics computeBundleStatistics(const Bundle &bundle);
