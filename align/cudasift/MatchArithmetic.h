#pragma once

#include "align/cudasift/CudaSiftTypes.h"

#include <cmath>
#include <cstdint>
#include <cstring>

// The arithmetic of the module's kernels, one point or one candidate at a
// time, so that host tests run exactly what the device runs.

// Best and second-best correlation of one point and the index of the best.
struct BestMatch
{
    float best = 0.0f;
    float second = 0.0f;
    int index = -1;
};

// Visits a candidate: strictly greater values only, so a value of 0 or less
// never becomes best or second, and among equal values the first one kept wins.
CUDASIFT_HD inline void UpdateBestMatch(BestMatch &m, float value, int index)
{
    if (value > m.best) {
        m.second = m.best;
        m.best = value;
        m.index = index;
    } else if (value > m.second) {
        m.second = value;
    }
}

// Tree merge of the row reduction: the larger best wins, `into` on a tie; the
// second is the largest of the losing best and both seconds.
CUDASIFT_HD inline void MergeBestMatch(BestMatch &into, const BestMatch &other)
{
    const bool otherWins = other.best > into.best;
    const float losingBest = otherWins ? into.best : other.best;
    float second = into.second > other.second ? into.second : other.second;
    if (losingBest > second)
        second = losingBest;
    if (otherWins) {
        into.best = other.best;
        into.index = other.index;
    }
    into.second = second;
}

// Merge of the tiled search's group partials, visited in group order. A partial
// naming the current best index repeats it and is skipped.
CUDASIFT_HD inline void MergeTilePartial(BestMatch &current, const BestMatch &partial)
{
    if (partial.index == current.index)
        return;
    if (partial.best > current.best) {
        current.second = current.best > current.second ? current.best : current.second;
        current.best = partial.best;
        current.index = partial.index;
    } else if (partial.best > current.second) {
        current.second = partial.best;
    }
    if (partial.second > current.second)
        current.second = partial.second;
}

CUDASIFT_HD inline float SecondBestRatio(const BestMatch &m) { return m.second / (m.best + 1e-6f); }

// Writes a point's match fields from its best match; the partner's position
// only for an index inside the other list of otherCount points.
CUDASIFT_HD inline void WriteMatchFields(SiftPoint &point, const BestMatch &m, const SiftPoint *other, int otherCount)
{
    point.score = m.best;
    point.matchIndex = m.index;
    point.secondBestRatio = SecondBestRatio(m);
    if (m.index >= 0 && m.index < otherCount) {
        point.matchX = other[m.index].xpos;
        point.matchY = other[m.index].ypos;
    } else {
        point.matchX = 0.0f;
        point.matchY = 0.0f;
    }
}

CUDASIFT_HD inline void ResetMatchFields(SiftPoint &point)
{
    point.matchIndex = -1;
    point.score = 0.0f;
    point.secondBestRatio = 0.0f;
    point.matchX = 0.0f;
    point.matchY = 0.0f;
}

// Builds the record of a point from CPU regions: position, scale 1,
// orientation 0, reset match fields and the descriptor bytes scaled to unit
// Euclidean length (an all-zero descriptor stays zero). The other fields keep
// what the record held.
CUDASIFT_HD inline void BuildSiftPoint(SiftPoint &point, const std::uint8_t *bytes, float x, float y)
{
    point.xpos = x;
    point.ypos = y;
    point.scale = 1.0f;
    point.orientation = 0.0f;
    ResetMatchFields(point);
    float sum = 0.0f;
    for (int k = 0; k < 128; ++k) {
        const float v = float(bytes[k]);
        point.data[k] = v;
        sum = fmaf(v, v, sum);
    }
    const float norm = sqrtf(sum);
    if (norm > 1e-7f) {
        const float inverse = 1.0f / norm;
        for (int k = 0; k < 128; ++k)
            point.data[k] *= inverse;
    }
}

// IEEE 754 binary16 bits of the nearest half-precision value (ties to even);
// overflow gives infinity, NaN stays NaN.
CUDASIFT_HD inline std::uint16_t FloatToHalfBits(float value)
{
    std::uint32_t f;
    memcpy(&f, &value, 4);
    const std::uint32_t sign = (f >> 16) & 0x8000u;
    const std::uint32_t exponent = (f >> 23) & 0xffu;
    std::uint32_t mantissa = f & 0x7fffffu;
    if (exponent == 0xffu)
        return std::uint16_t(sign | 0x7c00u | (mantissa ? 0x200u : 0u));
    const int e = int(exponent) - 127 + 15;
    if (e >= 31)
        return std::uint16_t(sign | 0x7c00u);
    if (e <= 0) {
        if (e < -10)
            return std::uint16_t(sign);
        mantissa |= 0x800000u;
        const int shift = 14 - e;
        std::uint32_t half = mantissa >> shift;
        const std::uint32_t rest = mantissa & ((1u << shift) - 1u);
        const std::uint32_t midpoint = 1u << (shift - 1);
        if (rest > midpoint || (rest == midpoint && (half & 1u)))
            ++half;
        return std::uint16_t(sign | half);
    }
    std::uint32_t half = (std::uint32_t(e) << 10) | (mantissa >> 13);
    const std::uint32_t rest = mantissa & 0x1fffu;
    if (rest > 0x1000u || (rest == 0x1000u && (half & 1u)))
        ++half; // a carry into the exponent rounds up correctly, up to infinity
    return std::uint16_t(sign | half);
}

CUDASIFT_HD inline float HalfBitsToFloat(std::uint16_t bits)
{
    const std::uint32_t sign = std::uint32_t(bits & 0x8000u) << 16;
    const std::uint32_t exponent = (bits >> 10) & 0x1fu;
    std::uint32_t mantissa = bits & 0x3ffu;
    std::uint32_t f;
    if (exponent == 0x1fu) {
        f = sign | 0x7f800000u | (mantissa << 13);
    } else if (exponent == 0) {
        if (mantissa == 0) {
            f = sign;
        } else {
            int e = -1;
            do {
                ++e;
                mantissa <<= 1;
            } while (!(mantissa & 0x400u));
            f = sign | (std::uint32_t(127 - 15 - e) << 23) | ((mantissa & 0x3ffu) << 13);
        }
    } else {
        f = sign | ((exponent + 127 - 15) << 23) | (mantissa << 13);
    }
    float value;
    memcpy(&value, &f, 4);
    return value;
}
