#pragma once

#include <cstdint>
#include <mutex>
#include <unordered_map>

// Host-side tables and sizes of the GPU SIFT extraction.
namespace cudasift {

constexpr int kLaplaceKernelFloats = 8 * 12 * 16;

// The 8 level kernels (5 taps each, normalised over taps -4..4) of octave k
// and, recursively, of every coarser octave, at float k x 192 + 16 i + j of
// table (kLaplaceKernelFloats floats). Octave k has initial blur b; octave
// k - 1 gets sqrt(b^2 + 0.25) / 2.
void BuildScaleKernels(float *table, int octave, double initialBlur);

// LowPass: 9 normalised taps (centre at index 4) of standard deviation sigma.
void LowPassTaps(float sigma, float taps[9]);
// ScaleDown: 5 normalised taps (centre at index 2) of the given variance.
void ScaleDownTaps(float variance, float taps[5]);

// The scratch block of an extraction, in floats (64-bit).
struct SiftScratchSize
{
    std::uint64_t size = 0;      // blurred full-size image and every halved one
    std::uint64_t temporary = 0; // difference images of one octave (8 x size)
    std::uint64_t rows = 0;      // rows of 4096 bytes allocated
};
SiftScratchSize ComputeSiftScratchSize(int width, int height, int octaves, bool scaleUp);

// Which filter parameter each device holds last: upload only on change.
class FilterTapCache
{
public:
    // True (and remembered) when device's last value differs from value.
    bool needsUpload(int device, float value);

private:
    std::mutex mMutex;
    std::unordered_map<int, float> mLast;
};

// Counter indices of octave o (1 coarsest .. n finest): where its points
// begin, the end of its detected points, the end including second orientations.
inline int OctaveBeginCounter(int octave) { return 2 * octave - 1; }
inline int OctaveDetectedCounter(int octave) { return 2 * octave; }
inline int OctaveEndCounter(int octave) { return 2 * octave + 1; }
// The number of points after n octaves: counter 2n + 1 limited to the capacity.
inline int ExtractedPointCount(const unsigned int *counters, int octaves, int capacity)
{
    const unsigned int end = counters[OctaveEndCounter(octaves)];
    return end < unsigned(capacity) ? int(end) : capacity;
}

} // namespace cudasift
