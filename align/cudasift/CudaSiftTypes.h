#pragma once

#include <cstddef>
#include <cstdint>

// Point records of the GPU SIFT module and the integer helpers of its launch
// grids. Plain C++: host code and device code include it alike.
#if defined(__CUDACC__)
#define CUDASIFT_HD __host__ __device__
#else
#define CUDASIFT_HD
#endif

// One feature point: 144 consecutive 4-byte words, addressed by index times
// 576 bytes and moved between host and device as raw bytes.
struct SiftPoint
{
    float xpos;
    float ypos;
    float scale;           // 1 for points built from CPU regions
    float sharpness;       // difference-of-Gaussian response (extraction)
    float edgeness;        // trace squared over determinant of the Hessian (extraction)
    float orientation;     // degrees; 0 for points built from CPU regions
    float score;           // best correlation in the other list
    float secondBestRatio; // second-best correlation / (best + 1e-6)
    std::int32_t matchIndex; // -1 when there is none
    float matchX;
    float matchY;
    float matchResidual; // reserved
    float samplingFactor; // octave pixel spacing relative to the finest octave
    float reserved[3];
    float data[128]; // non-negative, unit Euclidean length
};
static_assert(sizeof(SiftPoint) == 576, "SiftPoint is 144 words");
static_assert(offsetof(SiftPoint, score) == 24 && offsetof(SiftPoint, matchIndex) == 32 &&
                  offsetof(SiftPoint, samplingFactor) == 48 && offsetof(SiftPoint, data) == 64,
              "SiftPoint field order");

constexpr std::size_t kSiftPointBytes = sizeof(SiftPoint);

// A point list with a host and a device array of capacity points each; the
// buffer owns both (FreeSiftPoints).
struct SiftPointBuffer
{
    std::int32_t count = 0;
    std::int32_t capacity = 0;
    SiftPoint *hostPoints = nullptr;
    SiftPoint *devicePoints = nullptr;
};

// Integer helpers for positive divisors b.
CUDASIFT_HD inline int DivUp(int a, int b) { return a / b + (a % b != 0 ? 1 : 0); }
CUDASIFT_HD inline int DivDown(int a, int b) { return a / b; }
CUDASIFT_HD inline int AlignUp(int a, int b) { return a % b == 0 ? a : a - a % b + b; }
CUDASIFT_HD inline int AlignDown(int a, int b) { return a - a % b; }
