#pragma once

#include "nurvo/Image.h"
#include "nurvo/NURVOOptions.h"

#include <Eigen/Core>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

class RefView;
class SrcView;

// The PatchMatch model of one reference view as pure functions. Geometry is in
// the reference camera frame; pixels are (x, y) = (column, row) at whole
// numbers; similarities lie in [-1, 1] with -1 for "cannot be computed".
namespace nurvo {

// A source view stays selected from one pixel of a line to the next with this probability.
constexpr float kStayProbability = 0.999f;
constexpr float kSwitchProbability = 1.f - 0.999f;
// Density of a similarity when the source view does not see the pixel.
constexpr float kNotSelectedDensity = 0.5f;
// Largest angle between a normal and the viewing direction (80 degrees) and its cosine.
constexpr float kNormalLimitAngle = 1.3962634f;
constexpr float kNormalLimitCos = 0.17364822f;
// Weighted variances below this make a similarity -1.
constexpr double kVarianceFloor = 1e-6;

// The constants derived once per solver from the options.
struct ModelConstants
{
    explicit ModelConstants(const NURVOOptions &options);

    float PhotometricConsistency_ColorDispersionNormalization;
    float PhotometricConsistency_SpatialDispersionNormalization;
    float MessageCalculator_ColorSimilarityNormalization;
    float MessageCalculator_VisibilityProbabilityNormalization;
    float Priors_IncidentPriorNormalization;
    float Priors_TriangulationPriorNormalization;
    float Priors_MinTriangulationPrior;
};

// Returns the density of a similarity when the source view sees the pixel.
float MessageCalculator_visibilityProbability(const ModelConstants &constants, float similarity);
// Returns the forward message after a pixel of similarity, from the message before it.
float MessageCalculator_forwardMessage(const ModelConstants &constants, float similarity, float message);
// Returns the backward message at a pixel of similarity, from the message after it.
float MessageCalculator_backwardMessage(const ModelConstants &constants, float similarity, float message);
// Returns t q + (1 - t) previous, q the posterior of the two messages.
float SelectionProbability(float forward, float backward, float previous, float transition);
// Returns the threshold of the filter: the visibility density of filterMinColorSimilarity.
float filterThreshold(const ModelConstants &constants, const NURVOOptions &options);

// Returns the angle between the rays from the origin and from centre to X.
float triangulationAngle(const Eigen::Vector3f &X, const Eigen::Vector3f &centre);
// Returns 1 from the minimum angle upwards, falling quadratically to 0 at 0.
float triangulationPrior(const ModelConstants &constants, float angle);
// Returns the angle between the normal and the direction from X to centre.
float incidentAngle(const Eigen::Vector3f &X, const Eigen::Vector3f &normal, const Eigen::Vector3f &centre);
float incidentPrior(const ModelConstants &constants, float angle);
// Returns the ratio (at most 1) of the areas of the window of radius w around
// (x, y) and of its image in the source through the plane n . X = planeConstant.
float resolutionPrior(const Eigen::Matrix3f &Kinv, const SrcView &source, int x, int y, int w,
                      const Eigen::Vector3f &normal, float planeConstant);

// Returns the perturbation of sweep (iteration, direction): perturbation / 2^(i + j/4).
float sweepPerturbation(float perturbation, int iteration, int direction);
// Returns 1 - sweep / (4 iterations) in single precision.
float stateTransitionProbability(int sweep, int iterations);

// Returns one 32-bit output as a float in [0, 1) (a value rounding to 1 becomes 0.99999994).
float uniformFloat(std::uint32_t bits);
// Returns (first + second 2^32) 2^-64 in [0, 1).
double uniformDouble(std::uint32_t first, std::uint32_t second);
inline float uniformFloat(std::mt19937 &generator)
{
    return uniformFloat(static_cast<std::uint32_t>(generator()));
}
inline double uniformDouble(std::mt19937 &generator)
{
    const auto first = static_cast<std::uint32_t>(generator());
    return uniformDouble(first, static_cast<std::uint32_t>(generator()));
}

// Returns a vector perpendicular to a (not normalised).
Eigen::Vector3f perpendicularTo(const Eigen::Vector3f &a);
// Returns v rotated about the unit axis by angle (Rodrigues).
Eigen::Vector3f angleAxisRotate(const Eigen::Vector3f &v, const Eigen::Vector3f &axis, float angle);

struct RandomDepthGenerator
{
    // Returns a uniform depth in [depthMin, depthMax).
    float operator()(float depthMin, float depthMax, std::mt19937 &generator) const;
    // Returns a uniform depth in [(1 - p) d, (1 + p) d).
    float perturb(float depth, float p, std::mt19937 &generator) const;
};

struct RandomNormalGenerator
{
    // Returns a normal uniform over the cap of cosine cosLimit around the unit
    // vector a, from the uniforms u1 (azimuth) and u2 (cosine).
    static Eigen::Vector3f fromUniforms(const Eigen::Vector3f &a, float cosLimit, float u1, float u2);
    // Draws u1, then u2.
    Eigen::Vector3f operator()(const Eigen::Vector3f &a, float cosLimit, std::mt19937 &generator) const;
    // Returns a normal in the cone of half-angle 0.25 x 80 degrees x p around
    // normal, folded back inside the 80-degree cone around the viewing direction.
    Eigen::Vector3f perturb(const Eigen::Vector3f &normal, const Eigen::Vector3f &viewing, float p,
                            std::mt19937 &generator) const;
};

// Returns the depth at pixel (x, y) of the plane of the previous pixel
// (xPrevious, yPrevious) with depth and normal; that depth when the result is
// not positive.
float propagateDepth(const Eigen::Matrix3f &Kinv, int x, int y, int xPrevious, int yPrevious, float depth,
                     const Eigen::Vector3f &normal);

// The bilateral weights and intensities of the reference window of one pixel,
// computed once per pixel update.
struct WindowWeights
{
    // Fills weights and intensities of the (2w+1)^2 window around (x, y), rows
    // first, and their sum; the window lies inside the image.
    void compute(const ModelConstants &constants, const Image<float> &image, int x, int y, int w);

    int radius = 0;
    std::vector<float> weights;
    std::vector<float> intensities;
    float sum = 0.f;
};

// Returns the intensity at (u, v) by bilinear interpolation of the neighbours
// inside the image, renormalised; 0 when their weights sum to at most 0.2.
float sampleBilinear(const Image<float> &image, float u, float v);

// Returns the bilateral-weighted normalised cross-correlation between the
// reference window and its image in source through the plane of (depth,
// normal) at (x, y); mean and meanSquares are the window's weighted statistics.
float computeColorSimilarity(const Eigen::Matrix3f &Kinv, const WindowWeights &window, float mean, float meanSquares,
                             int x, int y, float depth, const Eigen::Vector3f &normal, const SrcView &source);

// Returns the forward-backward reprojection error of depth at (x, y) through
// the source's depth map, capped at maxError (maxError without a depth map or
// outside the source).
float reprojectionError(const RefView &reference, const SrcView &source, int x, int y, float depth, float maxError);

// Returns the first index whose cumulative probability is at least u (the last
// when none is).
int drawSource(const std::vector<double> &cumulative, double u);

// Returns the candidate with the highest score after `samples` draws of a
// source view from the weights; score(s, h) is the contribution of candidate h
// against source s (cached by the caller). Ties go to the lower index; without
// samples candidate 0 wins. Each draw takes two outputs of generator.
template <typename Score>
int bestHypothesis(const std::vector<float> &weights, int samples, int candidates, std::mt19937 &generator,
                   Score &&score, std::vector<double> &cumulative, std::vector<float> &scores)
{
    const int sources = static_cast<int>(weights.size());
    double sum = 0.0;
    for (float w : weights)
        sum += w;
    const bool single = sources == 1 || !(sum > 0.0) || !std::isfinite(sum);
    cumulative.resize(sources);
    if (!single) {
        double running = 0.0;
        for (int s = 0; s < sources; ++s) {
            running += weights[s];
            cumulative[s] = running / sum;
        }
        cumulative[sources - 1] = 1.0;
    }
    scores.assign(candidates, 0.f);
    for (int sample = 0; sample < samples; ++sample) {
        const double u = uniformDouble(generator);
        const int s = single ? 0 : drawSource(cumulative, u);
        for (int h = 0; h < candidates; ++h)
            scores[h] += score(s, h);
    }
    int best = 0;
    for (int h = 1; h < candidates; ++h)
        if (scores[h] > scores[best])
            best = h;
    return best;
}

} // namespace nurvo
