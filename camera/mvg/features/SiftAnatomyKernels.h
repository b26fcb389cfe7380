#pragma once

#include <math.h>

// The orientation and descriptor stages of the anatomy SIFT describer, one
// keypoint at a time on a blurred octave image. Plain C++ that CUDA device
// code compiles too, so the CPU describer and the GPU extractor give the same
// histograms for the same keypoint and image.
#if defined(__CUDACC__)
#define MVG_HD __host__ __device__
#else
#define MVG_HD
#endif

namespace mvg::features::anatomy {

constexpr float kLambdaOri = 1.5f; // orientation window, in keypoint scales
constexpr float kLambdaDescr = 6.0f;
constexpr int kOriBins = 36;
constexpr int kHist = 4;
constexpr int kDescrBins = 8;
constexpr float kTwoPi = 6.283185307179586f;

// A row-major float image: row y starts at data + y x stride.
struct PlaneView
{
    const float *data = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
    MVG_HD float operator()(int y, int x) const { return data[y * stride + x]; }
};

MVG_HD inline int clampLow(int a, int b) { return a > b ? a : b; }
MVG_HD inline int clampHigh(int a, int b) { return a < b ? a : b; }

// Central-difference gradient: magnitude and angle in [0, 2 pi).
MVG_HD inline void gradient(const PlaneView &g, int x, int y, float &magnitude, float &angle)
{
    const float dx = 0.5f * (g(y, x + 1) - g(y, x - 1));
    const float dy = 0.5f * (g(y + 1, x) - g(y - 1, x));
    magnitude = sqrtf(dx * dx + dy * dy);
    angle = atan2f(dy, dx);
    if (angle < 0)
        angle += kTwoPi;
}

// Writes the dominant orientations (radians) of a keypoint in octave pixels
// into out (room for kOriBins) and returns their number.
MVG_HD inline int orientations(const PlaneView &g, float x, float y, float sigma, float *out)
{
    const float sigmaW = kLambdaOri * sigma;
    const float radius = 3 * sigmaW;
    float hist[kOriBins];
    for (int k = 0; k < kOriBins; ++k)
        hist[k] = 0.0f;
    const int n0 = clampLow(1, int(ceilf(y - radius))), n1 = clampHigh(g.height - 2, int(floorf(y + radius)));
    const int m0 = clampLow(1, int(ceilf(x - radius))), m1 = clampHigh(g.width - 2, int(floorf(x + radius)));
    for (int n = n0; n <= n1; ++n)
        for (int m = m0; m <= m1; ++m) {
            float magnitude, angle;
            gradient(g, m, n, magnitude, angle);
            const float dx = m - x;
            const float dy = n - y;
            const float weight = expf(-(dx * dx + dy * dy) / (2 * sigmaW * sigmaW));
            const int bin = int(lroundf(angle * kOriBins / kTwoPi)) % kOriBins;
            hist[bin] += weight * magnitude;
        }
    for (int pass = 0; pass < 6; ++pass) {
        float prev[kOriBins];
        for (int k = 0; k < kOriBins; ++k)
            prev[k] = hist[k];
        for (int k = 0; k < kOriBins; ++k)
            hist[k] = (prev[(k + kOriBins - 1) % kOriBins] + prev[k] + prev[(k + 1) % kOriBins]) / 3.0f;
    }
    float peak = hist[0];
    for (int k = 1; k < kOriBins; ++k)
        peak = hist[k] > peak ? hist[k] : peak;
    int count = 0;
    for (int k = 0; k < kOriBins; ++k) {
        const float left = hist[(k + kOriBins - 1) % kOriBins];
        const float right = hist[(k + 1) % kOriBins];
        if (hist[k] > left && hist[k] > right && hist[k] >= 0.8f * peak) {
            const float offset = 0.5f * (left - right) / (left - 2 * hist[k] + right);
            float theta = kTwoPi * (k + offset) / kOriBins;
            theta = fmodf(theta + kTwoPi, kTwoPi);
            out[count++] = theta;
        }
    }
    return count;
}

// Writes the 4 x 4 x 8 histogram of a keypoint into descr (128 values):
// index (i * 4 + j) * 8 + k for the cell at row i and column j of the
// rotated patch and bin k.
MVG_HD inline void describe(const PlaneView &g, float x, float y, float sigma, float theta, float *descr)
{
    for (int k = 0; k < 128; ++k)
        descr[k] = 0.0f;
    const float c = cosf(theta);
    const float s = sinf(theta);
    const float halfSide = kLambdaDescr * (kHist + 1) / kHist;
    const float radius = sqrtf(2.0f) * halfSide * sigma;
    const int n0 = clampLow(1, int(ceilf(y - radius))), n1 = clampHigh(g.height - 2, int(floorf(y + radius)));
    const int m0 = clampLow(1, int(ceilf(x - radius))), m1 = clampHigh(g.width - 2, int(floorf(x + radius)));
    for (int n = n0; n <= n1; ++n)
        for (int m = m0; m <= m1; ++m) {
            const float ux = m - x;
            const float uy = n - y;
            const float u = (c * ux + s * uy) / sigma;
            const float v = (-s * ux + c * uy) / sigma;
            if ((fabsf(u) > fabsf(v) ? fabsf(u) : fabsf(v)) >= halfSide)
                continue;
            float magnitude, angle;
            gradient(g, m, n, magnitude, angle);
            const float weight = magnitude * expf(-(u * u + v * v) / (2 * kLambdaDescr * kLambdaDescr));
            float rel = angle - theta;
            rel = fmodf(rel + 2 * kTwoPi, kTwoPi);
            const float bx = u * kHist / (2 * kLambdaDescr) + 0.5f * (kHist - 1);
            const float by = v * kHist / (2 * kLambdaDescr) + 0.5f * (kHist - 1);
            const float bo = rel * kDescrBins / kTwoPi;
            const int x0 = int(floorf(bx));
            const int y0 = int(floorf(by));
            const int o0 = int(floorf(bo));
            const float fx = bx - x0;
            const float fy = by - y0;
            const float fo = bo - o0;
            for (int iy = 0; iy < 2; ++iy) {
                const int row = y0 + iy;
                if (row < 0 || row >= kHist)
                    continue;
                const float wy = iy ? fy : 1 - fy;
                for (int ix = 0; ix < 2; ++ix) {
                    const int col = x0 + ix;
                    if (col < 0 || col >= kHist)
                        continue;
                    const float wxy = wy * (ix ? fx : 1 - fx);
                    for (int io = 0; io < 2; ++io) {
                        const int bin = (o0 + io) % kDescrBins;
                        descr[(row * kHist + col) * kDescrBins + bin] += weight * wxy * (io ? fo : 1 - fo);
                    }
                }
            }
        }
}

// The 128 descriptor values on the byte scale, before the limit at 255 and
// the truncation: each raw value clamped to [0, 0.2 x Euclidean norm], then
// 512 sqrt(v / sum) for RootSIFT, else 512 v / norm of the clamped values.
MVG_HD inline void normaliseDescriptor(const float *raw, bool rootSift, float *out)
{
    const float eps = 1.1920928955078125e-07f; // 2^-23
    float norm = 0.0f;
    for (int i = 0; i < 128; ++i)
        norm += raw[i] * raw[i];
    norm = sqrtf(norm);
    const float limit = 0.2f * (norm + eps);
    float sum = 0.0f;
    float sumSquares = 0.0f;
    for (int i = 0; i < 128; ++i) {
        const float positive = raw[i] > 0.0f ? raw[i] : 0.0f;
        out[i] = positive < limit ? positive : limit;
        sum += out[i];
        sumSquares += out[i] * out[i];
    }
    const float clampedNorm = sqrtf(sumSquares) + eps;
    for (int i = 0; i < 128; ++i)
        out[i] = rootSift ? 512.0f * sqrtf(out[i] / (sum + eps)) : 512.0f * out[i] / clampedNorm;
}

} // namespace mvg::features::anatomy
