#pragma once

#include "nurvo/HostDevice.h"

#include <cmath>
#include <cstdint>

// The arithmetic of the GPU PatchMatch kernels as functions that run on the
// device and on the host alike. Vectors are 3 floats, matrices 9 floats in
// column-major order (element (r, c) at c * 3 + r).
namespace nurvo::cuda {

struct Vec3
{
    float x, y, z;
};

NURVO_HD Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
NURVO_HD Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
NURVO_HD Vec3 operator*(float s, Vec3 a) { return {s * a.x, s * a.y, s * a.z}; }
NURVO_HD float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
NURVO_HD Vec3 cross(Vec3 a, Vec3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
NURVO_HD float clamp(float v, float lo, float hi) { return fminf(fmaxf(v, lo), hi); }
// Euclidean norm, scaled by the largest component so that squares cannot overflow.
NURVO_HD float length(Vec3 v)
{
    const float m = fmaxf(fabsf(v.x), fmaxf(fabsf(v.y), fabsf(v.z)));
    if (m == 0.f)
        return 0.f;
    const Vec3 s = (1.f / m) * v;
    return m * sqrtf(dot(s, s));
}
NURVO_HD Vec3 normalize(Vec3 v) { return (1.f / length(v)) * v; }

// M v for a column-major 3 x 3 matrix.
NURVO_HD Vec3 multiply(const float *m, Vec3 v)
{
    return {m[0] * v.x + m[3] * v.y + m[6] * v.z, m[1] * v.x + m[4] * v.y + m[7] * v.z,
            m[2] * v.x + m[5] * v.y + m[8] * v.z};
}
// out = a b, all column-major.
NURVO_HD void multiply(const float *a, const float *b, float *out)
{
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            out[c * 3 + r] = a[r] * b[c * 3] + a[3 + r] * b[c * 3 + 1] + a[6 + r] * b[c * 3 + 2];
}

// A vector perpendicular to v (not normalised).
NURVO_HD Vec3 perpendicularTo(Vec3 v)
{
    const float x2 = v.x * v.x, y2 = v.y * v.y, z2 = v.z * v.z;
    if (x2 >= y2 && x2 >= z2)
        return {v.y, -v.x, 0.f};
    if (y2 >= x2 && y2 >= z2)
        return {0.f, v.z, -v.y};
    return {-v.z, 0.f, v.x};
}

// v rotated about the unit axis by angle (Rodrigues' formula).
NURVO_HD Vec3 angleAxisRotate(Vec3 v, float angle, Vec3 axis)
{
    const float c = cosf(angle), s = sinf(angle);
    return c * v + s * cross(axis, v) + ((1.f - c) * dot(axis, v)) * axis;
}

// Rotation of an image by 90 degrees counter-clockwise: pixel (x, y) of an
// image width wide goes to (y, width - 1 - x).
NURVO_HD void rotatedPosition(int x, int y, int width, int &outX, int &outY)
{
    outX = y;
    outY = width - 1 - x;
}

// --- Random numbers: 48-bit linear congruential generator (drand48's constants).

constexpr std::uint64_t kLcgMultiplier = 25214903917ull;
constexpr std::uint64_t kLcgIncrement = 11ull;
constexpr std::uint64_t kLcgMask = (1ull << 48) - 1;

// Advances the state once and returns bits 24 to 47 of the new state.
NURVO_HD std::uint32_t nextBits24(std::uint64_t &state)
{
    state = (state * kLcgMultiplier + kLcgIncrement) & kLcgMask;
    return static_cast<std::uint32_t>(state >> 24);
}
// A uniform draw in [0, 1): 24 bits times 2^-24.
NURVO_HD float uniformDraw(std::uint64_t &state)
{
    return static_cast<float>(nextBits24(state)) * 5.9604644775390625e-08f;
}
// The seed of one generator from two 32-bit outputs a, b: the low 48 bits of a 2^32 + b.
NURVO_HD std::uint64_t seedFromOutputs(std::uint32_t a, std::uint32_t b)
{
    return ((static_cast<std::uint64_t>(a) << 32) | b) & kLcgMask;
}

// Largest angle between a normal and the direction towards the camera.
constexpr float kMaxNormalAngle = 1.4f;
constexpr float kCosMaxNormalAngle = 0.16996716f;
constexpr float kOneMinusCosMaxNormalAngle = 0.83003283f;

// a + u (b - a).
NURVO_HD float randomDepth(float a, float b, float u) { return a + u * (b - a); }
NURVO_HD float perturbDepth(float d, float p, float u) { return randomDepth(d * (1.f - p), d * (1.f + p), u); }

// A unit vector on the cap of cosine cosMax around the unit vector v, from the
// draws u1 (azimuth) and u2 (cosine of the polar angle).
NURVO_HD Vec3 randomNormal(Vec3 v, float cosMax, float oneMinusCosMax, float u1, float u2)
{
    const Vec3 u = normalize(perpendicularTo(v));
    const Vec3 w = normalize(cross(v, u));
    const float phi = 2.f * 3.14159265358979f * u1;
    const float cosTheta = cosMax + u2 * oneMinusCosMax;
    const float sinTheta = sqrtf(fmaxf(0.f, 1.f - cosTheta * cosTheta));
    return cosTheta * v + sinTheta * (cosf(phi) * u + sinf(phi) * w);
}

// A normal within angle of n, turned back to exactly 1.4 rad from the viewing
// direction v when it lies farther.
NURVO_HD Vec3 perturbNormal(Vec3 n, Vec3 v, float angle, float u1, float u2)
{
    const float cosAngle = cosf(angle);
    Vec3 p = randomNormal(n, cosAngle, 1.f - cosAngle, u1, u2);
    const float c = dot(p, v);
    if (c < kCosMaxNormalAngle) {
        const Vec3 axis = normalize(cross(p, v));
        p = angleAxisRotate(p, acosf(clamp(c, -1.f, 1.f)) - kMaxNormalAngle, axis);
    }
    return p;
}

// --- The model with the GPU's fixed transition probabilities.

constexpr float kGpuStayProbability = 0.99999f;
constexpr float kGpuSwitchProbability = 1.f - kGpuStayProbability;
constexpr float kOccludedDensity = 0.5f;

// The scalar constants of the kernels.
struct ModelParameters
{
    float colorDispersionNormalization;
    float spatialDispersionNormalization;
    float colorSimilarityNormalization;
    float visibilityProbabilityNormalization;
    float incidentPriorNormalization;
    float triangulationPriorNormalization;
    float minTriangulationPrior;
};

NURVO_HD float visibilityProbability(const ModelParameters &k, float c)
{
    const float e = 1.f - c;
    return k.visibilityProbabilityNormalization * expf(-k.colorSimilarityNormalization * e * e);
}
// Predicts, then weighs by the emission.
NURVO_HD float forwardMessage(const ModelParameters &k, float c, float m, float stay, float change)
{
    const float e = visibilityProbability(k, c);
    const float p1 = stay * m + change * (1.f - m);
    const float p0 = change * m + stay * (1.f - m);
    return p1 * e / (p1 * e + kOccludedDensity * p0);
}
// Weighs by the emission, then predicts.
NURVO_HD float backwardMessage(const ModelParameters &k, float c, float m, float stay, float change)
{
    const float e = visibilityProbability(k, c);
    const float a = m * e;
    const float b = kOccludedDensity * (1.f - m);
    const float p1 = stay * a + change * b;
    const float p0 = change * a + stay * b;
    return p1 / (p0 + p1);
}
NURVO_HD float selectionProbability(float f, float b, float p, float stp)
{
    const float both = f * b;
    return stp * (both / (both + (1.f - f) * (1.f - b))) + (1.f - stp) * p;
}
NURVO_HD float triangulationPrior(const ModelParameters &k, float angle)
{
    const float d = fminf(angle, k.minTriangulationPrior) - k.minTriangulationPrior;
    return 1.f - k.triangulationPriorNormalization * d * d;
}
NURVO_HD float incidentPrior(const ModelParameters &k, float angle)
{
    return expf(-k.incidentPriorNormalization * angle * angle);
}
NURVO_HD float cosTriangulationAngle(Vec3 X, Vec3 C) { return clamp(dot(normalize(X - C), normalize(X)), -1.f, 1.f); }
NURVO_HD float cosIncidentAngle(Vec3 n, Vec3 X, Vec3 C) { return clamp(dot(normalize(C - X), n), -1.f, 1.f); }

// Absolute area of the quadrilateral p (shoelace formula); p holds x0, y0, ..., x3, y3.
NURVO_HD float quadrilateralArea(const float *p)
{
    float twice = 0.f;
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4;
        twice += p[2 * i] * p[2 * j + 1] - p[2 * j] * p[2 * i + 1];
    }
    return 0.5f * fabsf(twice);
}
// The resolution prior of a window of radius 5 whose corners map to a quadrilateral of area A.
NURVO_HD float resolutionPriorOfArea(float area) { return fminf(area, 121.f) / fmaxf(area, 121.f); }

// Depth at pixel (x, y) of the plane through the point of (xp, yp) at depth dp with normal n.
NURVO_HD float propagateDepth(const float *Kinv, int x, int y, int xp, int yp, Vec3 n, float dp)
{
    const Vec3 Xp = dp * multiply(Kinv, Vec3{static_cast<float>(xp), static_cast<float>(yp), 1.f});
    const Vec3 r = normalize(multiply(Kinv, Vec3{static_cast<float>(x), static_cast<float>(y), 1.f}));
    return dot(Xp, n) / dot(r, n) * r.z;
}

// --- Source sampling.

// Divides the S weights by their sum, then replaces them by their running sums.
NURVO_HD void cumulativeProbabilities(float *p, int S)
{
    float sum = 0.f;
    for (int s = 0; s < S; ++s)
        sum += p[s];
    float running = 0.f;
    for (int s = 0; s < S; ++s) {
        running += p[s] / sum;
        p[s] = running;
    }
}
// Position of sample i of M: (i + 2 u) / (M + 1).
NURVO_HD float samplePosition(int i, float u, int M)
{
    return (static_cast<float>(i) + 2.f * u) / static_cast<float>(M + 1);
}
// The first source among 0 .. S - 2 whose running sum reaches t; S - 1 when none does.
NURVO_HD int quasiMonteCarloSampling(const float *cumulative, int S, float t)
{
    for (int s = 0; s < S - 1; ++s)
        if (cumulative[s] >= t)
            return s;
    return S - 1;
}
// The index of the best of five scores; ties keep the lower index.
NURVO_HD int bestCandidate(const float *scores)
{
    int best = 0;
    for (int k = 1; k < 5; ++k)
        if (scores[k] > scores[best])
            best = k;
    return best;
}

// --- Sweep bands.

// Band height ceil(H / bands).
NURVO_HD int bandHeight(int H, int bands) { return (H - 1) / bands + 1; }
// Rows per band and launch: min(rowsPerLaunch / bands, v).
NURVO_HD int sweepStep(int rowsPerLaunch, int bands, int v) { return rowsPerLaunch / bands < v ? rowsPerLaunch / bands : v; }
// The end row (excluded) of band b in the launch (f, e) with band height B over H rows.
NURVO_HD int bandLaunchEnd(int e, int b, int B, int H)
{
    int end = e + b * B;
    if ((b + 1) * B < end)
        end = (b + 1) * B;
    return H < end ? H : end;
}

} // namespace nurvo::cuda

namespace nurvo::cuda {

// H = K_s (R_s + t_s n^T / (n . X)) Kinv: the homography of the plane through X
// with normal n from reference pixels to source pixels (all column-major).
NURVO_HD void planeHomography(const float *Ks, const float *Rs, const float *ts, const float *Kinv, Vec3 n, Vec3 X,
                              float *H)
{
    const float inverseDistance = 1.f / dot(n, X);
    const float nn[3] = {n.x, n.y, n.z};
    float M[9];
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            M[c * 3 + r] = Rs[c * 3 + r] + ts[r] * nn[c] * inverseDistance;
    float KM[9];
    multiply(Ks, M, KM);
    multiply(KM, Kinv, H);
}

// The pixel of H (x, y, 1).
NURVO_HD void mapPixel(const float *H, float x, float y, float &u, float &v)
{
    const Vec3 q = multiply(H, Vec3{x, y, 1.f});
    u = q.x / q.z;
    v = q.y / q.z;
}

// Weighted variances at or below the single-precision epsilon make a window flat.
constexpr float kFlatVariance = 1.1920929e-07f;

// The bilateral-weighted normalised cross-correlation of the 11 x 11 window
// around (x, y) with its image through H: ref(xx, yy) reads the reference,
// src(u, v) samples the source at a texel position (pixel centre + 0.5);
// meanR and meanSqR are the window's precomputed reference statistics. The
// source position is stepped along the window as the device does. -1 when a
// window is flat.
template <class Reference, class Source>
NURVO_HD float windowSimilarity(const ModelParameters &k, const float *H, int x, int y, const Reference &ref,
                                const Source &src, float meanR, float meanSqR)
{
    constexpr int K = 5;
    const float R0 = ref(x, y);
    Vec3 q = multiply(H, Vec3{static_cast<float>(x - K), static_cast<float>(y - K), 1.f});
    const Vec3 columnStep{H[0], H[1], H[2]};
    const Vec3 rowStep = Vec3{H[3], H[4], H[5]} - static_cast<float>(2 * K + 1) * columnStep;
    float sumW = 0.f, sumS = 0.f, sumSS = 0.f, sumRS = 0.f;
    for (int dy = -K; dy <= K; ++dy) {
        for (int dx = -K; dx <= K; ++dx) {
            const float S = src(q.x / q.z + 0.5f, q.y / q.z + 0.5f);
            const float R = ref(x + dx, y + dy);
            const float w = expf(-k.colorDispersionNormalization * (R - R0) * (R - R0) -
                                 k.spatialDispersionNormalization * static_cast<float>(dx * dx + dy * dy));
            sumW += w;
            sumS += w * S;
            sumSS += w * S * S;
            sumRS += w * R * S;
            q = q + columnStep;
        }
        q = q + rowStep;
    }
    const float meanS = sumS / sumW, meanSqS = sumSS / sumW, meanRS = sumRS / sumW;
    const float varR = meanSqR - meanR * meanR;
    const float varS = meanSqS - meanS * meanS;
    const float cov = meanRS - meanS * meanR;
    if (!(varR > kFlatVariance) || !(varS > kFlatVariance))
        return -1.f;
    return clamp(cov / sqrtf(varR * varS), -1.f, 1.f);
}

} // namespace nurvo::cuda
