#pragma once

#include "align/cudasift/CudaSiftTypes.h"

#include <math.h>

// Per-pixel and per-point arithmetic of the GPU SIFT extraction: image
// filters, the refinement of a detected extremum, the orientation histogram
// and the descriptor samples. Plain C++ that the kernels and host tests share.
namespace cudasift {

constexpr int kScalesPerOctave = 5;
constexpr int kLaplaceLevels = 8;          // blurred levels per octave; 7 differences
constexpr int kLaplaceOctaveFloats = 12 * 16; // one octave's row block of d_LaplaceKernel
constexpr int kPointCounters = 17;
constexpr int kOrientationBins = 32;

CUDASIFT_HD inline int ClampIndex(int i, int n) { return i < 0 ? 0 : (i >= n ? n - 1 : i); }

// The 3 x 3 x 3 neighbourhood of a candidate: m(ds, dy, dx) with ds -1 the
// difference image below (less blur), 0 the middle one, +1 the one above.
struct DogNeighbourhood
{
    float v[3][3][3];
    CUDASIFT_HD float m(int ds, int dy, int dx) const { return v[ds + 1][dy + 1][dx + 1]; }
};

// True when the middle value exceeds the threshold in magnitude and is
// beyond every one of its 26 neighbours in the same direction.
CUDASIFT_HD inline bool IsDogExtremum(const DogNeighbourhood &n, float threshold)
{
    const float v = n.m(0, 0, 0);
    float lo = v, hi = v;
    bool first = true;
    for (int s = -1; s <= 1; ++s)
        for (int y = -1; y <= 1; ++y)
            for (int x = -1; x <= 1; ++x) {
                if (!s && !y && !x)
                    continue;
                const float w = n.m(s, y, x);
                lo = first || w < lo ? w : lo;
                hi = first || w > hi ? w : hi;
                first = false;
            }
    const float minimum = -threshold < lo ? -threshold : lo;
    const float maximum = threshold > hi ? threshold : hi;
    return v < minimum || v > maximum;
}

// A refined detection in the octave's pixels.
struct RefinedPoint
{
    float x, y, scale, sharpness, edgeness;
};

// Refines the extremum at (column, row) of scale s (0..4); false when it lies
// on an edge (trace^2 >= edgeLimit x determinant) or its scale falls below
// lowestScale. The offsets come from the adjugate of the 3x3 Hessian, or from
// the diagonal alone when the full step leaves the pixel. Derivatives along
// the scale axis are taken from below to above, so a peak above the middle
// image gets a larger scale.
CUDASIFT_HD inline bool RefineDogExtremum(const DogNeighbourhood &n, int column, int row, int s, float edgeLimit,
                                          float lowestScale, RefinedPoint &out)
{
    const float v = n.m(0, 0, 0);
    const float l = n.m(0, 0, -1), r = n.m(0, 0, 1), u = n.m(0, -1, 0), d = n.m(0, 1, 0);
    const float below = n.m(-1, 0, 0), above = n.m(1, 0, 0);
    const float dx = 0.5f * (r - l), dy = 0.5f * (d - u), ds = 0.5f * (above - below);
    const float dxx = 2.0f * v - l - r, dyy = 2.0f * v - u - d, dss = 2.0f * v - below - above;
    const float dxy = 0.25f * (n.m(0, 1, 1) + n.m(0, -1, -1) - n.m(0, -1, 1) - n.m(0, 1, -1));
    const float dxs = 0.25f * (n.m(1, 0, 1) + n.m(-1, 0, -1) - n.m(-1, 0, 1) - n.m(1, 0, -1));
    const float dys = 0.25f * (n.m(1, 1, 0) + n.m(-1, -1, 0) - n.m(1, -1, 0) - n.m(-1, 1, 0));
    const float trace = dxx + dyy;
    const float determinant = dxx * dyy - dxy * dxy;
    if (!(trace * trace < edgeLimit * determinant))
        return false;
    const float a11 = dyy * dss - dys * dys, a12 = dys * dxs - dxy * dss, a13 = dxy * dys - dyy * dxs;
    const float a22 = dxx * dss - dxs * dxs, a23 = dxy * dxs - dxx * dys, a33 = dxx * dyy - dxy * dxy;
    const float det = dxx * a11 + dxy * a12 + dxs * a13;
    float px = (a11 * dx + a12 * dy + a13 * ds) / det;
    float py = (a12 * dx + a22 * dy + a23 * ds) / det;
    float ps = (a13 * dx + a23 * dy + a33 * ds) / det;
    if (!(fabsf(px) <= 0.5f && fabsf(py) <= 0.5f && fabsf(ps) <= 0.5f)) {
        px = dx / dxx;
        py = dy / dyy;
        ps = ds / dss;
    }
    const float scale = exp2f(float(s) / kScalesPerOctave) * exp2f(0.2f * ps);
    if (!(scale >= lowestScale))
        return false;
    out.x = column + px;
    out.y = row + py;
    out.scale = scale;
    out.sharpness = v + 0.5f * (dx * px + dy * py + ds * ps);
    out.edgeness = trace * trace / determinant;
    return true;
}

// The slot of a new point, or -1 when the list is full: a point beyond the
// capacity is dropped, never written over the last record.
CUDASIFT_HD inline int PointSlot(unsigned int claimed, unsigned int capacity)
{
    return claimed < capacity ? int(claimed) : -1;
}

// Orientation: window weight k = 0..10 of the 11 x 11 grid.
CUDASIFT_HD inline float OrientationWeight(int k, float scale)
{
    const float t = float(k - 5);
    return expf(-t * t / (4.5f * scale * scale));
}

// The orientation bin of a gradient (the angle scaled with 3.1416, not pi).
CUDASIFT_HD inline int OrientationBin(float dx, float dy)
{
    const int bin = int(16.0f * atan2f(dy, dx) / 3.1416f + 16.5f);
    return bin >= kOrientationBins ? bin - kOrientationBins : (bin < 0 ? 0 : bin);
}

// Smooths the 32-bin histogram circularly (1 4 6 4 1), keeps the bins above
// their left and not below their right neighbour, and returns the refined
// best and second-best peaks as orientations in degrees; the second peak's
// height goes to secondRatio (second / best, 0 without one).
CUDASIFT_HD inline float OrientationPeaks(const float *histogram, float &second, float &secondRatio)
{
    float smooth[kOrientationBins];
    for (int i = 0; i < kOrientationBins; ++i) {
        auto h = [&](int k) { return histogram[(i + k + kOrientationBins) % kOrientationBins]; };
        smooth[i] = h(-2) + 4.0f * h(-1) + 6.0f * h(0) + 4.0f * h(1) + h(2);
    }
    int best = -1, next = -1;
    for (int i = 0; i < kOrientationBins; ++i) {
        const float left = smooth[(i + kOrientationBins - 1) % kOrientationBins];
        const float right = smooth[(i + 1) % kOrientationBins];
        if (!(smooth[i] > left && smooth[i] >= right))
            continue;
        if (best < 0 || smooth[i] > smooth[best]) {
            next = best;
            best = i;
        } else if (next < 0 || smooth[i] > smooth[next]) {
            next = i;
        }
    }
    auto refined = [&](int i) {
        const float hl = smooth[(i + kOrientationBins - 1) % kOrientationBins];
        const float hr = smooth[(i + 1) % kOrientationBins];
        const float denominator = 2.0f * smooth[i] - hr - hl;
        const float peak = denominator != 0.0f ? i + 0.5f * (hr - hl) / denominator : float(i);
        const float degrees = 11.25f * peak;
        return degrees < 0.0f ? degrees + 360.0f : degrees;
    };
    if (best < 0) {
        second = 0.0f;
        secondRatio = 0.0f;
        return 0.0f;
    }
    second = next >= 0 ? refined(next) : 0.0f;
    secondRatio = next >= 0 && smooth[best] > 0.0f ? smooth[next] / smooth[best] : 0.0f;
    return refined(best);
}

// Descriptor: the weight of sample k = 0..15 along one axis of the 16 x 16 grid.
CUDASIFT_HD inline float DescriptorWeight(int k)
{
    const float t = float(k) - 7.5f;
    return expf(-t * t / 128.0f);
}

// Spreads the gradient (gx, gy) of sample (i, j) (i along the orientation,
// j across it, in the rotated frame) over 2 x 2 cells and 2 direction bins:
// add(index, value) with index = 8 (4 row + column) + bin.
template <class Add>
CUDASIFT_HD inline void SpreadDescriptorSample(int i, int j, float gx, float gy, Add add)
{
    const float magnitude = sqrtf(gx * gx + gy * gy) * DescriptorWeight(i) * DescriptorWeight(j);
    const float position = 4.0f * atan2f(gy, gx) / 3.1415f + 4.0f;
    const int b0 = int(floorf(position));
    const float fb = position - b0;
    const float cx = (i - 1.5f) / 4.0f, cy = (j - 1.5f) / 4.0f;
    const int x0 = int(floorf(cx)), y0 = int(floorf(cy));
    const float fx = cx - x0, fy = cy - y0;
    for (int dyc = 0; dyc < 2; ++dyc) {
        const int cellRow = y0 + dyc;
        if (cellRow < 0 || cellRow > 3)
            continue;
        const float wy = dyc ? fy : 1.0f - fy;
        for (int dxc = 0; dxc < 2; ++dxc) {
            const int cellColumn = x0 + dxc;
            if (cellColumn < 0 || cellColumn > 3)
                continue;
            const float w = magnitude * wy * (dxc ? fx : 1.0f - fx);
            for (int db = 0; db < 2; ++db) {
                const int bin = ((b0 + db) % 8 + 8) % 8; // +pi folds onto bin 0
                add(8 * (4 * cellRow + cellColumn) + bin, w * (db ? fb : 1.0f - fb));
            }
        }
    }
}

// Unit length, each value limited to 0.2, unit length again.
CUDASIFT_HD inline void NormalizeSiftDescriptor(float *data)
{
    for (int pass = 0; pass < 2; ++pass) {
        float sum = 0.0f;
        for (int k = 0; k < 128; ++k)
            sum += data[k] * data[k];
        const float inverse = sum > 0.0f ? 1.0f / sqrtf(sum) : 0.0f;
        for (int k = 0; k < 128; ++k) {
            data[k] *= inverse;
            if (pass == 0 && data[k] > 0.2f)
                data[k] = 0.2f;
        }
    }
}

// ScaleUp: the 2 x 2 output block of source pixel a with its right (b),
// lower (c) and diagonal (d) neighbours.
CUDASIFT_HD inline void ScaleUpBlock(float a, float b, float c, float d, float out[4])
{
    out[0] = a;
    out[1] = 0.5f * (a + b);
    out[2] = 0.5f * (a + c);
    out[3] = 0.25f * (a + b + c + d);
}

} // namespace cudasift
