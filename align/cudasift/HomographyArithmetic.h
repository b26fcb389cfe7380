#pragma once

#include "align/cudasift/CudaSiftTypes.h"

#include <cmath>

// The arithmetic of the GPU homography search, one sample or one point at a
// time, shared by the kernels and the host tests.

// Inverts the row-major 8 x 8 matrix a (destroyed) into inverse: Crout LU
// with implicit partial pivoting (the last row on ties, zero pivots become
// 1e-16, an all-zero row scales by 1e16), then substitution of unit vectors.
CUDASIFT_HD inline void InvertMatrix8(float *a, float *inverse)
{
    const int n = 8;
    float scale[8];
    int pivots[8];
    for (int i = 0; i < n; ++i) {
        float big = 0.0f;
        for (int j = 0; j < n; ++j)
            big = fabsf(a[i * n + j]) > big ? fabsf(a[i * n + j]) : big;
        scale[i] = big == 0.0f ? 1e16f : float(1.0 / double(big));
    }
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < j; ++i) {
            float sum = a[i * n + j];
            for (int k = 0; k < i; ++k)
                sum -= a[i * n + k] * a[k * n + j];
            a[i * n + j] = sum;
        }
        float big = 0.0f;
        int best = j;
        for (int i = j; i < n; ++i) {
            float sum = a[i * n + j];
            for (int k = 0; k < j; ++k)
                sum -= a[i * n + k] * a[k * n + j];
            a[i * n + j] = sum;
            const float weighed = scale[i] * fabsf(sum);
            if (weighed >= big) {
                big = weighed;
                best = i;
            }
        }
        if (best != j) {
            for (int k = 0; k < n; ++k) {
                const float t = a[best * n + k];
                a[best * n + k] = a[j * n + k];
                a[j * n + k] = t;
            }
            scale[best] = scale[j];
        }
        pivots[j] = best;
        if (a[j * n + j] == 0.0f)
            a[j * n + j] = 1e-16f;
        if (j != n - 1) {
            const float reciprocal = float(1.0 / double(a[j * n + j]));
            for (int i = j + 1; i < n; ++i)
                a[i * n + j] *= reciprocal;
        }
    }
    for (int column = 0; column < n; ++column) {
        float b[8];
        for (int i = 0; i < n; ++i)
            b[i] = i == column ? 1.0f : 0.0f;
        int first = -1;
        for (int i = 0; i < n; ++i) {
            const int p = pivots[i];
            float sum = b[p];
            b[p] = b[i];
            if (first >= 0) {
                for (int k = first; k < i; ++k)
                    sum -= a[i * n + k] * b[k];
            } else if (sum != 0.0f) {
                first = i;
            }
            b[i] = sum;
        }
        for (int i = n - 1; i >= 0; --i) {
            float sum = b[i];
            for (int k = i + 1; k < n; ++k)
                sum -= a[i * n + k] * b[k];
            b[i] = sum / a[i * n + i];
        }
        for (int i = 0; i < n; ++i)
            inverse[i * n + column] = b[i];
    }
}

// h0 .. h7 of the homography through four correspondences (x1, y1) -> (x2, y2).
CUDASIFT_HD inline void HomographyFromSample(const float *x1, const float *y1, const float *x2, const float *y2,
                                             float *h)
{
    float a[64], inverse[64], b[8];
    for (int s = 0; s < 4; ++s) {
        float *r0 = a + (2 * s) * 8;
        float *r1 = a + (2 * s + 1) * 8;
        r0[0] = x1[s], r0[1] = y1[s], r0[2] = 1.0f, r0[3] = 0.0f, r0[4] = 0.0f, r0[5] = 0.0f;
        r0[6] = -x1[s] * x2[s], r0[7] = -y1[s] * x2[s];
        r1[0] = 0.0f, r1[1] = 0.0f, r1[2] = 0.0f, r1[3] = x1[s], r1[4] = y1[s], r1[5] = 1.0f;
        r1[6] = -x1[s] * y2[s], r1[7] = -y1[s] * y2[s];
        b[2 * s] = x2[s];
        b[2 * s + 1] = y2[s];
    }
    InvertMatrix8(a, inverse);
    for (int k = 0; k < 8; ++k) {
        float sum = 0.0f;
        for (int i = 0; i < 8; ++i)
            sum += inverse[k * 8 + i] * b[i];
        h[k] = sum;
    }
}

// A product rounded toward zero, never fused with an addition.
CUDASIFT_HD inline float MulTowardZero(float a, float b)
{
#if defined(__CUDA_ARCH__)
    return __fmul_rz(a, b);
#else
    const double exact = double(a) * double(b); // exact: 24 + 24 bits
    float rounded = float(exact);
    if (std::fabs(double(rounded)) > std::fabs(exact))
        rounded = std::nextafter(rounded, 0.0f);
    return rounded;
#endif
}

// Whether h maps (x1, y1) closer than the threshold to (x2, y2), without division.
CUDASIFT_HD inline bool IsHomographyInlier(const float *h, float x1, float y1, float x2, float y2,
                                           float squaredThreshold)
{
    const float nx = MulTowardZero(h[0], x1) + MulTowardZero(h[1], y1) + h[2];
    const float ny = MulTowardZero(h[3], x1) + MulTowardZero(h[4], y1) + h[5];
    const float w = MulTowardZero(h[6], x1) + MulTowardZero(h[7], y1) + 1.0f;
    const float dx = MulTowardZero(x2, w) - nx;
    const float dy = MulTowardZero(y2, w) - ny;
    return MulTowardZero(dx, dx) + MulTowardZero(dy, dy) < MulTowardZero(squaredThreshold, MulTowardZero(w, w));
}
