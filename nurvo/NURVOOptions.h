#pragma once

#include <cstdint>
#include <limits>

// The per-reference-view options of the CPU PatchMatch solver (`NURVO::Options`),
// with the record defaults. Angles in radians, dispersions in pixels or
// intensity units (images from 0 to 1).
struct NURVOOptions
{
    // Index of the worker that runs the reference view; not read by the solver.
    std::int32_t slot = 0;
    // At most this many source views are loaded per reference view; not read by the solver.
    std::int32_t maxSourceViews = 20;
    // Depth range searched (scene units).
    float depthMin = 0.f;
    float depthMax = std::numeric_limits<float>::max();
    // Half size w of the (2w+1) x (2w+1) matching window.
    std::int32_t windowRadius = 5;
    // Iterations of four sweeps each.
    std::int32_t iterations = 4;
    // Initial relative perturbation, halved every iteration.
    float perturbation = 1.f;
    // Source-view samples per pixel update.
    std::int32_t monteCarloSamples = 15;
    // Subtract geometricConsistencyWeight x the capped reprojection error from the score.
    bool geometricConsistency = false;
    float geometricConsistencyWeight = 0.1f;
    // Cap of the forward-backward reprojection error (pixels).
    float maxReprojectionError = 5.f;
    // Sigma of the spatial bilateral weight (pixels).
    float spatialDispersion = 3.f;
    // Sigma of the intensity bilateral weight.
    float colorDispersion = 0.3f;
    // Sigma of the incident prior.
    float incidentPriorSigma = 0.7853982f;
    // Angle from which the triangulation prior is 1.
    float minTriangulationAngle = 0.08726646f;
    // Sigma of the visibility probability.
    float colorSimilaritySigma = 0.6f;
    // The filter requires the selection probability.
    bool filterBySelectionProbability = true;
    // Similarity whose visibility density is the filter threshold.
    float filterMinColorSimilarity = 0.1f;
    // Minimum triangulation angle of a supporting source view.
    float filterMinTriangulationAngle = 0.05235988f;
    // Supporting source views needed to keep a pixel.
    std::int32_t filterMinSources = 2;
    // The filter requires forward-backward consistency.
    bool filterGeometricConsistency = false;
    // Reprojection error (pixels) below which a source view supports a pixel.
    float filterMaxReprojectionError = 1.f;

    // Returns the record with the depth-map stage's values (colour dispersion
    // 0.1, filter similarity 0.2).
    static NURVOOptions stageValues();
    // Throws std::invalid_argument naming the first field out of range.
    void check() const;
};
