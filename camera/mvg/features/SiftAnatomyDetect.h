#pragma once

#include "camera/mvg/features/SiftAnatomyKernels.h"

#include <algorithm>
#include <cmath>
#include <vector>

// The detection stages of the anatomy SIFT describer, one pixel or keypoint at
// a time: the seed image, the extremum test on the difference-of-Gaussian
// stack and the quadratic refinement. Plain C++ that CUDA device code compiles
// too, so the CPU describer and the GPU extractor find the same keypoints.
namespace mvg::features::anatomy {

constexpr float kSigmaMin = 1.6f; // blur of each octave's first image, in that octave's pixels
constexpr float kSigmaIn = 0.5f;  // blur assumed in the input image
constexpr float kBorder = 4.0f;   // octave pixels kept clear around keypoints
constexpr int kMinOctaveSide = 12; // an octave is processed only while its shorter side reaches this

// The difference-of-Gaussian images of one octave, one after the other.
struct DogStack
{
    const float *data = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;          // floats between rows
    long long planeStride = 0; // floats between images
    MVG_HD float operator()(int s, int y, int x) const { return data[s * planeStride + y * stride + x]; }
};

// Host-side plan of the scale space, shared by the CPU describer and the
// GPU extractor.

// Normalised Gaussian taps, radius max(1, ceil(4 sigma)); returns the radius.
inline int gaussianTaps(float sigma, std::vector<float> &kernel)
{
    const int radius = std::max(1, int(std::ceil(4.0f * sigma)));
    kernel.assign(2 * radius + 1, 0.0f);
    float total = 0.0f;
    for (int k = -radius; k <= radius; ++k)
        total += kernel[k + radius] = std::exp(-0.5f * k * k / (sigma * sigma));
    for (float &w : kernel)
        w /= total;
    return radius;
}

// The blur added to the seed image (delta input pixels per seed pixel) so
// that it carries kSigmaMin.
inline float seedBlur(float delta)
{
    const float blurIn = kSigmaIn / delta;
    return std::sqrt(kSigmaMin * kSigmaMin - blurIn * blurIn);
}

// The blur that takes level s - 1 of an octave to level s.
inline float levelIncrement(int s, int scales)
{
    return kSigmaMin * std::sqrt(std::pow(2.0f, 2.0f * s / scales) - std::pow(2.0f, 2.0f * (s - 1) / scales));
}

// The number of octaves processed for a seed image; 0 when it is too small.
inline int octaveCount(int seedWidth, int seedHeight, int maxOctaves)
{
    if (std::min(seedWidth, seedHeight) < kMinOctaveSide)
        return 0;
    const int possible = int(std::floor(std::log2(std::min(seedWidth, seedHeight) / 12.0))) + 1;
    return std::min(maxOctaves, possible);
}

// A refined extremum in octave pixels.
struct Extremum
{
    float x, y, scale; // scale = refined index s + offset
    int s;             // discrete scale index of the extremum
};

// The value of the seed image at output pixel (x, y) when the input (8-bit,
// read as value / 255) is resampled with input pixels per output pixel f:
// pixel i samples the input at i f, bilinearly, clamped to the last pixel.
MVG_HD inline float seedSample(const unsigned char *in, int width, int height, float f, int x, int y)
{
    const float fy = f * y;
    const int y0 = clampHigh(int(fy), height - 1);
    const int y1 = clampHigh(y0 + 1, height - 1);
    const float ay = fy - y0;
    const float fx = f * x;
    const int x0 = clampHigh(int(fx), width - 1);
    const int x1 = clampHigh(x0 + 1, width - 1);
    const float ax = fx - x0;
    auto at = [&](int r, int c) { return float(in[r * width + c]) / 255.0f; };
    return (1 - ay) * ((1 - ax) * at(y0, x0) + ax * at(y0, x1)) + ay * ((1 - ax) * at(y1, x0) + ax * at(y1, x1));
}

// A candidate passes the contrast pre-test and is a strict extremum of its
// 26 neighbours.
MVG_HD inline bool isCandidate(const DogStack &dog, int s, int x, int y, float threshold)
{
    const float v = dog(s, y, x);
    if (fabsf(v) <= 0.8f * threshold)
        return false;
    const bool isMax = v > 0;
    for (int ds = -1; ds <= 1; ++ds)
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                if (!ds && !dy && !dx)
                    continue;
                const float n = dog(s + ds, y + dy, x + dx);
                if (isMax ? n >= v : n <= v)
                    return false;
            }
    return true;
}

// Quadratic refinement of a candidate (at most five steps); false when it
// drifts out, does not converge, lacks contrast or lies on an edge. The 3x3
// solve is the cofactor inverse, in double precision.
MVG_HD inline bool refine(const DogStack &dog, int s, int x, int y, int scales, float threshold, float edge,
                          Extremum &out)
{
    for (int iter = 0; iter < 5; ++iter) {
        auto D = [&](int ds, int dy, int dx) { return double(dog(s + ds, y + dy, x + dx)); };
        const double g[3] = {0.5 * (D(1, 0, 0) - D(-1, 0, 0)), 0.5 * (D(0, 0, 1) - D(0, 0, -1)),
                             0.5 * (D(0, 1, 0) - D(0, -1, 0))};
        const double c = D(0, 0, 0);
        double H[3][3];
        H[0][0] = D(1, 0, 0) + D(-1, 0, 0) - 2 * c;
        H[1][1] = D(0, 0, 1) + D(0, 0, -1) - 2 * c;
        H[2][2] = D(0, 1, 0) + D(0, -1, 0) - 2 * c;
        H[0][1] = H[1][0] = 0.25 * (D(1, 0, 1) - D(1, 0, -1) - D(-1, 0, 1) + D(-1, 0, -1));
        H[0][2] = H[2][0] = 0.25 * (D(1, 1, 0) - D(1, -1, 0) - D(-1, 1, 0) + D(-1, -1, 0));
        H[1][2] = H[2][1] = 0.25 * (D(0, 1, 1) - D(0, 1, -1) - D(0, -1, 1) + D(0, -1, -1));
        const double det = H[0][0] * (H[1][1] * H[2][2] - H[1][2] * H[2][1]) -
                           H[0][1] * (H[1][0] * H[2][2] - H[1][2] * H[2][0]) +
                           H[0][2] * (H[1][0] * H[2][1] - H[1][1] * H[2][0]);
        if (fabs(det) < 1e-12)
            return false;
        // cof[i][j]: the cofactor of H[i][j]; the inverse is its transpose over the determinant.
        double cof[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                const int i1 = (i + 1) % 3, i2 = (i + 2) % 3, j1 = (j + 1) % 3, j2 = (j + 2) % 3;
                cof[i][j] = H[i1][j1] * H[i2][j2] - H[i1][j2] * H[i2][j1];
            }
        const double invdet = 1.0 / (cof[0][0] * H[0][0] + cof[1][0] * H[1][0] + cof[2][0] * H[2][0]);
        double alpha[3];
        for (int i = 0; i < 3; ++i)
            alpha[i] = (-(cof[0][i] * invdet) * g[0] + -(cof[1][i] * invdet) * g[1]) + -(cof[2][i] * invdet) * g[2];
        if (fabs(alpha[0]) < 0.6 && fabs(alpha[1]) < 0.6 && fabs(alpha[2]) < 0.6) {
            const double value = c + 0.5 * (g[0] * alpha[0] + g[1] * alpha[1] + g[2] * alpha[2]);
            if (fabs(value) < threshold)
                return false;
            const double tr = H[1][1] + H[2][2];
            const double det2 = H[1][1] * H[2][2] - H[1][2] * H[1][2];
            if (det2 <= 0 || tr * tr / det2 >= (edge + 1) * (edge + 1) / edge)
                return false;
            out = {float(x + alpha[1]), float(y + alpha[2]), float(s + alpha[0]), s};
            return true;
        }
        s += int(lround(alpha[0]));
        x += int(lround(alpha[1]));
        y += int(lround(alpha[2]));
        if (s < 1 || s > scales || x < 1 || x > dog.width - 2 || y < 1 || y > dog.height - 2)
            return false;
    }
    return false;
}

// The blur of a refined scale index, in octave pixels.
MVG_HD inline float keypointSigma(float scale, int scales) { return kSigmaMin * powf(2.0f, scale / scales); }

// The level whose blurred image describes a refined extremum.
MVG_HD inline int describedLevel(float scale, int scales)
{
    return clampHigh(clampLow(int(lroundf(scale)), 1), scales);
}

// True when a window of the given radius around (x, y) stays one pixel
// inside a width x height image.
MVG_HD inline bool insideBy(int width, int height, float x, float y, float radius)
{
    return x - radius >= 1 && y - radius >= 1 && x + radius <= width - 2 && y + radius <= height - 2;
}

} // namespace mvg::features::anatomy
