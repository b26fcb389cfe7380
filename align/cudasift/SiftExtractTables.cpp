#include "align/cudasift/SiftExtractTables.h"

#include "align/cudasift/CudaSiftTypes.h"

#include <cmath>

namespace cudasift {

void BuildScaleKernels(float *table, int octave, double initialBlur)
{
    if (octave > 1)
        BuildScaleKernels(table, octave - 1, std::sqrt(initialBlur * initialBlur + 0.25) / 2.0);
    for (int i = 0; i < 8; ++i) {
        const double sigma = std::pow(2.0, (i - 1) / 5.0);
        const double variance = sigma * sigma - initialBlur * initialBlur;
        double taps[5];
        for (int j = 0; j < 5; ++j)
            taps[j] = std::exp(-j * j / (2.0 * variance));
        const double total = taps[0] + 2.0 * (taps[1] + taps[2] + taps[3] + taps[4]);
        for (int j = 0; j < 5; ++j)
            table[octave * 192 + 16 * i + j] = float(taps[j] / total);
    }
}

void LowPassTaps(float sigma, float taps[9])
{
    float total = 0.0f;
    for (int j = -4; j <= 4; ++j)
        total += taps[j + 4] = std::exp(-float(j * j) / (2.0f * sigma * sigma));
    for (int j = 0; j < 9; ++j)
        taps[j] /= total;
}

void ScaleDownTaps(float variance, float taps[5])
{
    float total = 0.0f;
    for (int j = -2; j <= 2; ++j)
        total += taps[j + 2] = std::exp(-float(j * j) / (2.0f * variance));
    for (int j = 0; j < 5; ++j)
        taps[j] /= total;
}

SiftScratchSize ComputeSiftScratchSize(int width, int height, int octaves, bool scaleUp)
{
    int w = scaleUp ? 2 * width : width;
    int h = scaleUp ? 2 * height : height;
    SiftScratchSize result;
    result.size = std::uint64_t(h) * std::uint64_t(AlignUp(w, 128));
    for (int i = 1; i <= octaves; ++i) {
        w /= 2;
        h /= 2;
        result.size += std::uint64_t(h) * std::uint64_t(AlignUp(w, 128));
    }
    result.temporary = 8 * result.size;
    result.rows = (result.temporary + result.size + 4095) / 4096 * 4;
    return result;
}

bool FilterTapCache::needsUpload(int device, float value)
{
    std::lock_guard<std::mutex> lock(mMutex);
    const auto found = mLast.find(device);
    if (found != mLast.end() && found->second == value)
        return false;
    mLast[device] = value;
    return true;
}

} // namespace cudasift
