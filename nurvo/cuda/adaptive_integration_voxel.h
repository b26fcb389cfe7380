#pragma once

#include "nurvo/HostDevice.h"
#include "nurvo/cuda/cuda_depth_pyramid.h"
#include "nurvo/cuda/cuda_memory.h"
#include "nurvo/fusion/RayVoteMerge.h"

#include <cmath>
#include <cstdint>
#include <cstring>

// The per-voxel work of the adaptive GPU integration: every kernel of the
// module is a grid-stride loop that calls one of these functions, so the host
// tests run the very arithmetic of the device in a plain loop.
namespace nurvo::cuda {

// IEEE binary16 as stored in the half-precision voxel images.
using HalfBits = std::uint16_t;

NURVO_HD std::uint32_t floatBits(float f)
{
    std::uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

NURVO_HD float bitsFloat(std::uint32_t b)
{
    float f;
    std::memcpy(&f, &b, sizeof f);
    return f;
}

// Round to nearest, ties to even; overflow goes to infinity and every NaN to 0x7FFF, as the device does.
NURVO_HD HalfBits floatToHalf(float f)
{
    std::uint32_t x = floatBits(f);
    const std::uint32_t sign = (x >> 16) & 0x8000u;
    x &= 0x7FFFFFFFu;
    if (x >= 0x7F800000u)
        return static_cast<HalfBits>(x > 0x7F800000u ? 0x7FFFu : (sign | 0x7C00u));
    if (x >= 0x477FF000u) // 65520 and above round to infinity
        return static_cast<HalfBits>(sign | 0x7C00u);
    if (x < 0x38800000u) { // below 2^-14: subnormal half or zero
        if (x <= 0x33000000u)
            return static_cast<HalfBits>(sign);
        const std::uint32_t e = x >> 23, mantissa = (x & 0x7FFFFFu) | 0x800000u;
        const std::uint32_t shift = 126u - e;
        std::uint32_t r = mantissa >> shift;
        const std::uint32_t rest = mantissa & ((1u << shift) - 1u), halfway = 1u << (shift - 1u);
        if (rest > halfway || (rest == halfway && (r & 1u)))
            ++r;
        return static_cast<HalfBits>(sign | r);
    }
    std::uint32_t r = (x - 0x38000000u) >> 13;
    const std::uint32_t rest = x & 0x1FFFu;
    if (rest > 0x1000u || (rest == 0x1000u && (r & 1u)))
        ++r;
    return static_cast<HalfBits>(sign | r);
}

NURVO_HD float halfToFloat(HalfBits h)
{
    const std::uint32_t sign = (std::uint32_t(h) & 0x8000u) << 16;
    const std::uint32_t e = (h >> 10) & 0x1Fu, m = h & 0x3FFu;
    if (e == 0) {
        const float v = float(m) * 5.9604644775390625e-8f; // m x 2^-24
        return sign ? -v : v;
    }
    if (e == 31)
        return bitsFloat(sign | 0x7F800000u | (m << 13));
    return bitsFloat(sign | ((e + 112u) << 23) | (m << 13));
}

NURVO_HD float loadValue(float v) { return v; }
NURVO_HD float loadValue(HalfBits v) { return halfToFloat(v); }
NURVO_HD void storeValue(float &slot, float v) { slot = v; }
NURVO_HD void storeValue(HalfBits &slot, float v) { slot = floatToHalf(v); }

NURVO_HD float clampf(float x, float lo, float hi) { return fminf(fmaxf(x, lo), hi); }

// The module's small parameters (constant memory on the device).
struct IntegrationConstants
{
    float binCenters[10] = {-1.125f, -0.875f, -0.625f, -0.375f, -0.125f, 0.125f, 0.375f, 0.625f, 0.875f, 1.125f};
    float emptySpaceWeight = 0.5f;
    bool applyFootprintWeight = true;
    bool applyKernelCoverageWeight = true;
    bool addFullSpaceVoteToUnvoted = true;
    bool useRebalancingWithReliability = true;
};

// Interval end j of the data term: -inf, the centres of bins 1 .. 8, +inf.
NURVO_HD float binEdge(const IntegrationConstants &k, int j)
{
    if (j == 0)
        return -INFINITY;
    if (j == 9)
        return INFINITY;
    return k.binCenters[j];
}

// --- Set-up: u from the histogram.

NURVO_HD void initializeUVoxel(const IntegrationConstants &k, DeviceImage<std::uint8_t, 10> bins,
                               DeviceImage<float, 1> u, int i)
{
    float h[10];
    for (int b = 0; b < 10; ++b)
        h[b] = float(bins(i, 0, b));
    const float e = k.emptySpaceWeight;
    float total = 0.f;
    for (int b = 0; b < 9; ++b)
        total += h[b];
    total += e * h[9];
    float value = 0.f;
    if (total > 0.f) {
        value = (-1.f * h[0]) / total;
        for (int b = 1; b < 9; ++b)
            value += (k.binCenters[b] * h[b]) / total;
        value += (1.f * e * h[9]) / total;
    }
    u(i, 0) = clampf(value, -1.f, 1.f);
}

// --- Depth-map integration.

// Cell centre of integer coordinates (x, y, z) at level.
NURVO_HD void calculateVoxelCenter(float size, const float *origin, int x, int y, int z, int level, float *out)
{
    const float edge = size / float(1 << level);
    out[0] = origin[0] + (float(x) + 0.5f) * edge;
    out[1] = origin[1] + (float(y) + 0.5f) * edge;
    out[2] = origin[2] + (float(z) + 0.5f) * edge;
}

NURVO_HD float radiusByLevel(float size, int level) { return 0.5f * size / float(1 << level); }

// Euclidean length of three floats, scaled so that the squares cannot overflow.
NURVO_HD float length3(const float *v)
{
    const float m = fmaxf(fabsf(v[0]), fmaxf(fabsf(v[1]), fabsf(v[2])));
    if (m == 0.f)
        return 0.f;
    const float a = v[0] / m, b = v[1] / m, c = v[2] / m;
    return m * sqrtf(a * a + b * b + c * c);
}

// One view's camera: world to camera X_cam = R X + t, matrices column-major.
struct SrcCamera
{
    float K[9];
    float Kinv[9];
    float R[9];
    float t[3];
    int width;
    int height;
};

// Pixel (px, py) of world point X; false behind the camera (depth <= 0 or NaN).
NURVO_HD bool projectSrc(const SrcCamera &c, const float *X, float &px, float &py)
{
    float Xc[3];
    for (int r = 0; r < 3; ++r)
        Xc[r] = c.R[r] * X[0] + c.R[3 + r] * X[1] + c.R[6 + r] * X[2] + c.t[r];
    float KX[3];
    for (int r = 0; r < 3; ++r)
        KX[r] = c.K[r] * Xc[0] + c.K[3 + r] * Xc[1] + c.K[6 + r] * Xc[2];
    px = KX[0] / KX[2];
    py = KX[1] / KX[2];
    return Xc[2] > 0.f;
}

// World point at depth d on the ray of pixel (px, py).
NURVO_HD void unprojectSrc(const SrcCamera &c, float px, float py, float d, float *out)
{
    float ray[3];
    for (int r = 0; r < 3; ++r)
        ray[r] = d * (c.Kinv[r] * px + c.Kinv[3 + r] * py + c.Kinv[6 + r]) - c.t[r];
    for (int r = 0; r < 3; ++r) // R^T
        out[r] = c.R[3 * r] * ray[0] + c.R[3 * r + 1] * ray[1] + c.R[3 * r + 2] * ray[2];
}

NURVO_HD void cameraCenter(const SrcCamera &c, float *out)
{
    for (int r = 0; r < 3; ++r)
        out[r] = -(c.R[3 * r] * c.t[0] + c.R[3 * r + 1] * c.t[1] + c.R[3 * r + 2] * c.t[2]);
}

// The depth pyramid as the sampler reads it: the levels of DepthPyramid, unused offsets -1.
struct ImagePyramid : DepthPyramid
{
    NURVO_HD void getLevelDimensions(int l, int &w, int &h) const { pyramidLevelSize(width, height, l, w, h); }
    NURVO_HD ImageLevel level(int l) const
    {
        ImageLevel out{data + offsets[l], 0, 0};
        getLevelDimensions(l, out.width, out.height);
        return out;
    }
};

// Level count and offsets of a W x H pyramid of at most requested levels; returns the element total.
inline std::size_t describePyramid(int width, int height, int requested, ImagePyramid &out)
{
    out.width = width;
    out.height = height;
    out.levels = 0;
    for (int l = 0; l < kMaxPyramidLevels; ++l)
        out.offsets[l] = -1;
    if (width <= 0 || height <= 0 || requested < 1)
        return 0;
    std::size_t total = 0;
    for (int l = 0; l < requested && l < kMaxPyramidLevels; ++l) {
        if ((width >> l) < 1 || (height >> l) < 1)
            break;
        out.offsets[l] = static_cast<int>(total);
        total += std::size_t(width >> l) * std::size_t(height >> l);
        out.levels = l + 1;
    }
    return total;
}

// A corner is valid where the depth is not 0.
struct SimpleMask
{
    NURVO_HD static bool valid(float d) { return d != 0.f; }
};

struct BilinearSampler
{
    // Depth and coverage at (x, y); false when no corner is valid.
    NURVO_HD static bool sample(const ImageLevel &im, float x, float y, float &depth, float &coverage)
    {
        const float fx = floorf(x), fy = floorf(y);
        const float ex = x - fx, ey = y - fy;
        int xs[2] = {int(fx), int(fx) + 1}, ys[2] = {int(fy), int(fy) + 1};
        for (int k = 0; k < 2; ++k) {
            xs[k] = xs[k] < 0 ? 0 : (xs[k] > im.width - 1 ? im.width - 1 : xs[k]);
            ys[k] = ys[k] < 0 ? 0 : (ys[k] > im.height - 1 ? im.height - 1 : ys[k]);
        }
        float d[4];
        int valid = 0;
        for (int k = 0; k < 4; ++k) {
            d[k] = im.get(xs[k % 2], ys[k / 2]);
            valid += SimpleMask::valid(d[k]) ? 1 : 0;
        }
        if (valid == 0)
            return false;
        if (valid == 4) {
            depth = (1.f - ey) * ((1.f - ex) * d[0] + ex * d[1]) + ey * ((1.f - ex) * d[2] + ex * d[3]);
            coverage = 1.f;
            return true;
        }
        float sumValid = 0.f, sumAll = 0.f, weighted = 0.f;
        for (int k = 0; k < 4; ++k) {
            const float dx = x - float(xs[k % 2]), dy = y - float(ys[k / 2]);
            const float d2 = dx * dx + dy * dy;
            const float omega = d2 < 0.000001f ? 1.f : 1.f / d2;
            sumAll += omega;
            if (SimpleMask::valid(d[k])) {
                sumValid += omega;
                weighted += omega * d[k];
            }
        }
        depth = weighted / sumValid;
        coverage = sumValid / sumAll;
        return true;
    }
};

struct PyramidSampler
{
    NURVO_HD static bool sampleLevel(const ImagePyramid &p, int l, float px, float py, float &d, float &c)
    {
        const double scale = double(1 << l);
        const float x = float((double(px) + 0.5) / scale - 0.5), y = float((double(py) + 0.5) / scale - 0.5);
        return BilinearSampler::sample(p.level(l), x, y, d, c);
    }

    // Depth and coverage at level-0 pixel (px, py) for a footprint of f level-0 pixels.
    NURVO_HD static bool getDepth(const ImagePyramid &p, float px, float py, float f, float &depth, float &coverage)
    {
        if (p.levels < 1)
            return false;
        if (f <= 1.f)
            return BilinearSampler::sample(p.level(0), px, py, depth, coverage);
        const int l = int(log2f(f));
        if (l >= p.levels - 1)
            return sampleLevel(p, p.levels - 1, px, py, depth, coverage);
        float d1 = 0.f, k1 = 0.f, d2 = 0.f, k2 = 0.f;
        if (!sampleLevel(p, l, px, py, d1, k1))
            d1 = k1 = 0.f;
        if (!sampleLevel(p, l + 1, px, py, d2, k2))
            d2 = k2 = 0.f;
        if (d1 == 0.f) {
            depth = d2;
            coverage = k2;
        } else if (d2 == 0.f) {
            depth = d1;
            coverage = k1;
        } else {
            const float lo = float(1 << l), t = (f - lo) / (float(1 << (l + 1)) - lo);
            coverage = k1 * (1.f - t) + k2 * t;
            depth = d1 * (1.f - t) + d2 * t;
        }
        return true;
    }
};

// Bin of a normalised signed distance s.
NURVO_HD int binOfDistance(float s)
{
    if (s < -1.f)
        return 0;
    if (s > 1.f)
        return 9;
    int k = int(floorf((s + 1.f) / 2.f * 8.f));
    k = k < 0 ? 0 : (k > 7 ? 7 : k);
    return 1 + k;
}

// The truncation settings of a depth vote.
struct VoteWidths
{
    float nearSurfaceWidthFactor;
    float occlusionWidthFactor;
};

// Adds one view's vote (or occlusion mark) to voxel i.
NURVO_HD void integrateVoxel(const IntegrationConstants &k, const SrcCamera &cam, const ImagePyramid &depth,
                             VoteWidths widths, float rootSize, const float *origin, DeviceImage<int, 3> coords,
                             DeviceImage<std::uint8_t, 1> level, DeviceImage<float, 1> radius,
                             DeviceImage<std::uint8_t, 10> bins, DeviceImage<float, 11> votes, int i)
{
    const int lv = level(i, 0);
    float c[3];
    calculateVoxelCenter(rootSize, origin, coords(i, 0, 0), coords(i, 0, 1), coords(i, 0, 2), lv, c);
    float C[3];
    cameraCenter(cam, C);
    const float toVoxel[3] = {c[0] - C[0], c[1] - C[1], c[2] - C[2]};
    const float dv = length3(toVoxel);
    float px, py;
    const bool inFront = projectSrc(cam, c, px, py);
    if (!(inFront && px >= 0.f && py >= 0.f && px <= float(cam.width - 1) && py <= float(cam.height - 1)))
        return;
    float rho = radius(i, 0);
    if (rho == 0.f)
        rho = radiusByLevel(rootSize, lv);
    const float a = dv / cam.K[0];
    const float f = 2.f * rho / a;
    float D = 0.f, kappa = 0.f;
    if (!PyramidSampler::getDepth(depth, px, py, f, D, kappa) || D == 0.f)
        return;
    float P[3];
    unprojectSrc(cam, px, py, D, P);
    const float toSurface[3] = {P[0] - C[0], P[1] - C[1], P[2] - C[2]};
    const float sdf = length3(toSurface) - dv;
    const float b = widths.nearSurfaceWidthFactor * fminf(0.5f * a, rho);
    const float n = votes(i, 0, 10);
    if (sdf < -widths.occlusionWidthFactor * b) {
        if (n == 0.f)
            votes(i, 0, 10) = -1.f;
        return;
    }
    const int bin = binOfDistance(sdf / b);
    const float g = k.applyFootprintWeight ? f * f : 1.f;
    bins(i, 0, bin) = static_cast<std::uint8_t>(bins(i, 0, bin) + 1);
    votes(i, 0, bin) += k.applyKernelCoverageWeight ? g * kappa : g;
    votes(i, 0, 10) = fmaxf(n, 0.f) + 1.f;
}

// --- Ray-vote merge and histogram weighting.

// The merge kernel's body: the float records of voxel i read, merged by the shared rule, stored.
NURVO_HD void mergeRayVotesVoxel(DeviceImage<float, 11> viewVotes, DeviceImage<float, 11> rayVotes,
                                 double multiplier, bool ignoreViewVotesWhereRays, bool rebalance, int i)
{
    double a[10], b[10];
    for (int k = 0; k < 10; ++k) {
        a[k] = viewVotes(i, 0, k);
        b[k] = rayVotes(i, 0, k);
    }
    double n = viewVotes(i, 0, 10);
    mergeRayVoteRecord(a, n, b, rayVotes(i, 0, 10), multiplier, ignoreViewVotesWhereRays, rebalance);
    for (int k = 0; k < 10; ++k)
        viewVotes(i, 0, k) = float(a[k]);
    viewVotes(i, 0, 10) = float(n);
}

NURVO_HD void applyWeightsToBinsVoxel(const IntegrationConstants &k, DeviceImage<std::uint8_t, 10> bins,
                                      DeviceImage<float, 11> votes, int i)
{
    float x[10];
    float M = 0.f, T = 0.f;
    for (int b = 0; b < 10; ++b) {
        x[b] = votes(i, 0, b);
        M = fmaxf(M, x[b]);
        T += x[b];
    }
    const float n = votes(i, 0, 10);
    if (M == 0.f)
        M = 1.f;
    float scale;
    if (k.useRebalancingWithReliability) {
        if (T == 0.f)
            T = 1.f;
        scale = fminf(255.f / (M / T), n / T);
    } else {
        scale = fminf(255.f / M, 1.f);
    }
    for (int b = 0; b < 10; ++b)
        bins(i, 0, b) = static_cast<std::uint8_t>(clampf(roundf(scale * x[b]), 0.f, 255.f));
    if (k.addFullSpaceVoteToUnvoted && n == -1.f)
        bins(i, 0, 0) = 1;
}

// --- Difference operators over the face-neighbour table.

// Distances between a voxel and its face value: same level, four finer, one coarser.
constexpr float kSameLevelDistance = 1.f;
constexpr float kFinerDistance = 0.829156220f;   // sqrt(11) / 4
constexpr float kCoarserDistance = 1.65831244f;  // sqrt(11) / 2

// The neighbours across one face: none, one (same level or coarser) or four finer.
struct FaceNeighbours
{
    int count;
    int index[4];
    float distance;
};

NURVO_HD FaceNeighbours faceNeighbours(DeviceImage<int, 4> nb, DeviceImage<std::uint8_t, 1> level, int i, int f)
{
    FaceNeighbours out{0, {-1, -1, -1, -1}, kSameLevelDistance};
    if (nb(i, f, 3) != -1) {
        out.count = 4;
        for (int s = 0; s < 4; ++s)
            out.index[s] = nb(i, f, s);
        out.distance = kFinerDistance;
    } else if (nb(i, f, 0) != -1) {
        out.count = 1;
        out.index[0] = nb(i, f, 0);
        out.distance = level(out.index[0], 0) == level(i, 0) ? kSameLevelDistance : kCoarserDistance;
    }
    return out;
}

// Value of plane c of field y across the face (the voxel's own value when there is no neighbour).
template <class T, int C>
NURVO_HD float faceValue(const FaceNeighbours &face, DeviceImage<T, C> y, int c, int i)
{
    if (face.count == 4) {
        float sum = 0.f;
        for (int s = 0; s < 4; ++s)
            sum += loadValue(y(face.index[s], 0, c));
        return 0.25f * sum;
    }
    return loadValue(y(face.count == 1 ? face.index[0] : i, 0, c));
}

template <class T, int C>
NURVO_HD float forwardDifference(const FaceNeighbours &face, DeviceImage<T, C> y, int c, int i)
{
    return (faceValue(face, y, c, i) - loadValue(y(i, 0, c))) / face.distance;
}

template <class T, int C>
NURVO_HD float backwardDifference(const FaceNeighbours &face, DeviceImage<T, C> y, int c, int i)
{
    return (loadValue(y(i, 0, c)) - faceValue(face, y, c, i)) / face.distance;
}

NURVO_HD void GetGradientU(DeviceImage<int, 4> nb, DeviceImage<std::uint8_t, 1> level, DeviceImage<float, 1> x,
                           int i, const int *faces, float *out)
{
    for (int k = 0; k < 3; ++k)
        out[k] = forwardDifference(faceNeighbours(nb, level, i, faces[k]), x, 0, i);
}

NURVO_HD void GetGradientW(DeviceImage<int, 4> nb, DeviceImage<std::uint8_t, 1> level, DeviceImage<HalfBits, 3> w,
                           int i, int f, float *out)
{
    const FaceNeighbours face = faceNeighbours(nb, level, i, f);
    for (int c = 0; c < 3; ++c)
        out[c] = forwardDifference(face, w, c, i);
}

NURVO_HD void GetSymmetricGradientW(DeviceImage<int, 4> nb, DeviceImage<std::uint8_t, 1> level,
                                    DeviceImage<HalfBits, 3> w, int i, const int *faces, float *out)
{
    float G[3][3];
    for (int k = 0; k < 3; ++k)
        GetGradientW(nb, level, w, i, faces[k], G[k]);
    out[0] = G[0][0];
    out[1] = G[1][1];
    out[2] = G[2][2];
    out[3] = 0.5f * (G[0][1] + G[1][0]);
    out[4] = 0.5f * (G[0][2] + G[2][0]);
    out[5] = 0.5f * (G[1][2] + G[2][1]);
}

NURVO_HD float GetDivergenceP(DeviceImage<int, 4> nb, DeviceImage<std::uint8_t, 1> level,
                              DeviceImage<HalfBits, 3> p, int i)
{
    const int faces[3] = {4, 2, 0};
    float t[3];
    for (int k = 0; k < 3; ++k)
        t[k] = backwardDifference(faceNeighbours(nb, level, i, faces[k]), p, k, i);
    return (t[0] + t[1]) + t[2];
}

NURVO_HD void GetDivergenceR(DeviceImage<int, 4> nb, DeviceImage<std::uint8_t, 1> level,
                             DeviceImage<HalfBits, 6> r, int i, const int *faces, float *out)
{
    // Planes of the symmetric tensor row by row: (0, 3, 4), (3, 1, 5), (4, 5, 2).
    const int planes[3][3] = {{0, 3, 4}, {3, 1, 5}, {4, 5, 2}};
    FaceNeighbours face[3];
    for (int k = 0; k < 3; ++k)
        face[k] = faceNeighbours(nb, level, i, faces[k]);
    for (int c = 0; c < 3; ++c) {
        float sum = 0.f;
        for (int k = 0; k < 3; ++k)
            sum += backwardDifference(face[k], r, planes[c][k], i);
        out[c] = sum;
    }
}

// --- One primal-dual iteration, voxel by voxel.

NURVO_HD void initExtrapolatedValuesVoxel(DeviceImage<float, 1> u, DeviceImage<float, 1> uBar,
                                          DeviceImage<HalfBits, 3> w, DeviceImage<HalfBits, 3> wBar, int i)
{
    uBar(i, 0) = u(i, 0);
    for (int c = 0; c < 3; ++c)
        wBar(i, 0, c) = w(i, 0, c);
}

NURVO_HD void tgvDualStepPVoxel(DeviceImage<int, 4> nb, DeviceImage<std::uint8_t, 1> level,
                                DeviceImage<HalfBits, 3> p, DeviceImage<float, 1> uBar,
                                DeviceImage<HalfBits, 3> wBar, float sigma, float alpha1, const int *forwardFaces,
                                int i)
{
    float g[3];
    GetGradientU(nb, level, uBar, i, forwardFaces, g);
    for (int k = 0; k < 3; ++k) {
        const float t = fmaf(sigma, g[k] - halfToFloat(wBar(i, 0, k)), halfToFloat(p(i, 0, k)));
        p(i, 0, k) = floatToHalf(clampf(t, -alpha1, alpha1));
    }
}

NURVO_HD void tvDualStepPVoxel(DeviceImage<int, 4> nb, DeviceImage<std::uint8_t, 1> level,
                               DeviceImage<HalfBits, 3> p, DeviceImage<float, 1> uBar, float sigma,
                               const int *forwardFaces, int i)
{
    float g[3], t[3];
    GetGradientU(nb, level, uBar, i, forwardFaces, g);
    for (int k = 0; k < 3; ++k)
        t[k] = halfToFloat(p(i, 0, k)) + sigma * g[k];
    const float scale = fminf(1.f, 1.f / length3(t));
    for (int k = 0; k < 3; ++k)
        p(i, 0, k) = floatToHalf(t[k] * scale);
}

NURVO_HD void dualStepRVoxel(DeviceImage<int, 4> nb, DeviceImage<std::uint8_t, 1> level,
                             DeviceImage<HalfBits, 6> r, DeviceImage<HalfBits, 3> wBar, float sigma, float alpha0,
                             const int *forwardFaces, int i)
{
    float E[6];
    GetSymmetricGradientW(nb, level, wBar, i, forwardFaces, E);
    for (int k = 0; k < 6; ++k)
        r(i, 0, k) = floatToHalf(clampf(fmaf(sigma, E[k], halfToFloat(r(i, 0, k))), -alpha0, alpha0));
}

// Interval k of a value: 0 below c_1, j in [c_j, c_(j+1)), 8 from c_8 on; a NaN lands in 8.
NURVO_HD int binInterval(const IntegrationConstants &k, float v)
{
    if (v < k.binCenters[1])
        return 0;
    for (int j = 1; j < 8; ++j)
        if (v < k.binCenters[j + 1])
            return j;
    return 8;
}

// Negative derivative of the data term inside interval kInterval.
NURVO_HD float dataSlope(const IntegrationConstants &k, DeviceImage<std::uint8_t, 10> bins, int kInterval, int i)
{
    float below = 0.f, above = 0.f;
    for (int j = 0; j < 10; ++j) {
        const float a = j == 9 ? k.emptySpaceWeight : 1.f;
        const float term = a * float(bins(i, 0, j));
        if (j <= kInterval)
            below += term;
        else
            above += term;
    }
    return above - below;
}

struct PrimalParameters
{
    float tau;
    float lambda;
    float theta;
    float epsilon;
};

NURVO_HD void primalStepUVoxel(const IntegrationConstants &k, DeviceImage<int, 4> nb,
                               DeviceImage<std::uint8_t, 1> level, DeviceImage<std::uint8_t, 10> bins,
                               DeviceImage<HalfBits, 3> p, DeviceImage<float, 1> u, DeviceImage<float, 1> uBar,
                               PrimalParameters s, int i)
{
    const int interval = binInterval(k, uBar(i, 0));
    const float slope = dataSlope(k, bins, interval, i);
    const float d = GetDivergenceP(nb, level, p, i);
    const float uOld = u(i, 0);
    const float x = (uOld + s.tau * (d + s.lambda * slope)) / fmaf(s.tau, s.lambda, 1.f);
    const float uNew = clampf(x, binEdge(k, interval) - s.epsilon, binEdge(k, interval + 1) + s.epsilon);
    u(i, 0) = uNew;
    uBar(i, 0) = (1.f + s.theta) * uNew - s.theta * uOld;
}

NURVO_HD void primalStepRVoxel(DeviceImage<int, 4> nb, DeviceImage<std::uint8_t, 1> level,
                               DeviceImage<HalfBits, 6> r, DeviceImage<HalfBits, 3> p, DeviceImage<HalfBits, 3> w,
                               DeviceImage<HalfBits, 3> wBar, float tau, float theta, const int *backwardFaces,
                               int i)
{
    float D[3];
    GetDivergenceR(nb, level, r, i, backwardFaces, D);
    for (int c = 0; c < 3; ++c) {
        const float wOld = halfToFloat(w(i, 0, c));
        const float wNew = wOld + tau * (halfToFloat(p(i, 0, c)) + D[c]);
        w(i, 0, c) = floatToHalf(wNew);
        wBar(i, 0, c) = floatToHalf((1.f + theta) * wNew - theta * wOld);
    }
}

// The two residual terms of voxel i: (scale (u - u_bar))^2 and |w - w_bar|^2.
NURVO_HD void primalResidualVoxel(DeviceImage<float, 1> u, DeviceImage<float, 1> uBar, DeviceImage<HalfBits, 3> w,
                                  DeviceImage<HalfBits, 3> wBar, float scale, int i, float &au, float &aw)
{
    const float du = scale * (u(i, 0) - uBar(i, 0));
    au += du * du;
    for (int c = 0; c < 3; ++c) {
        const float dw = halfToFloat(w(i, 0, c)) - halfToFloat(wBar(i, 0, c));
        aw += dw * dw;
    }
}

} // namespace nurvo::cuda
