#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace mvg::features {
class Regions;
} // namespace mvg::features

// What the GPU SIFT extractor returns for one image, and its conversion to the
// SIFT regions of the CPU extractor.
namespace cudasift {

// One keypoint in input pixels with its orientations (radians), which are
// orientations[firstOrientation .. firstOrientation + orientationCount).
struct GpuSiftFeature
{
    float x = 0.0f;
    float y = 0.0f;
    float sigma = 0.0f;
    int orientationCount = 0;
    int firstOrientation = 0;
};

// Per orientation one descriptor of 128 floats on the byte scale of the CPU
// extractor (RootSIFT times 512).
struct GpuSiftFeatures
{
    std::vector<GpuSiftFeature> features;
    std::vector<float> orientations;
    std::vector<float> descriptors; // 128 per orientation
};

// One region per orientation, in feature order; each descriptor value is
// truncated toward zero to a byte (and limited to 255, as the CPU extractor's).
std::unique_ptr<mvg::features::Regions> regionsFromGpuFeatures(const GpuSiftFeatures &result);

// Keeps at most maxFeatures features, those of the largest scales (ties and
// the order of the kept ones as found); orientations and descriptors follow.
void keepLargestScales(GpuSiftFeatures &result, std::size_t maxFeatures);

// The size of the first octave's image when an image is shrunk by 2^d
// (enlarged for d < 0): pixel i of it samples the input at i 2^d.
void seedImageSize(int width, int height, float downsampling, int &seedWidth, int &seedHeight);

// The pipeline built for one downsampling value, kept while images ask for
// that value exactly and rebuilt otherwise. A build that throws keeps nothing.
template <class Pipeline>
class DownsamplingCache
{
public:
    template <class Make>
    Pipeline &get(float downsampling, Make make)
    {
        if (mPipeline && mCurrent == downsampling)
            return *mPipeline;
        mPipeline.reset();
        mPipeline = make();
        mCurrent = downsampling;
        return *mPipeline;
    }
    bool built() const { return mPipeline != nullptr; }
    float current() const { return mCurrent; }
    void clear() { mPipeline.reset(); }

private:
    std::unique_ptr<Pipeline> mPipeline;
    float mCurrent = 0.0f;
};

} // namespace cudasift
