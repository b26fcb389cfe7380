// The pyramid's reduction rule on the host.
#include "nurvo/cuda/CudaException.h"
#include "nurvo/cuda/cuda_depth_pyramid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace nurvo::cuda;

namespace {

std::vector<float> reduce(std::vector<float> &source, int width, int height, int &outWidth, int &outHeight)
{
    outWidth = width / 2;
    outHeight = height / 2;
    const ImageLevel level{source.data(), width, height};
    std::vector<float> result(std::size_t(outWidth) * outHeight);
    for (int y = 0; y < outHeight; ++y)
        for (int x = 0; x < outWidth; ++x)
            result[y * outWidth + x] = reducedDepth(level, x, y);
    return result;
}

} // namespace

TEST(DepthPyramid, LevelSizes)
{
    int w = 0, h = 0;
    pyramidLevelSize(1000, 600, 9, w, h);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(h, 1);
    pyramidLevelSize(1000, 600, 3, w, h);
    EXPECT_EQ(w, 125);
    EXPECT_EQ(h, 75);
    pyramidLevelSize(1000, 600, 10, w, h); // 0 x 1 is no level
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
}

TEST(DepthPyramid, ReductionRule)
{
    int w = 0, h = 0;
    std::vector<float> constant(9 * 6, -2.5f); // negative depths are values
    for (float v : reduce(constant, 9, 6, w, h))
        EXPECT_NEAR(v, -2.5f, 1e-5f);
    EXPECT_EQ(w, 4); // odd width 2m + 1 gives m

    std::vector<float> empty(8 * 8, 0.f);
    for (float v : reduce(empty, 8, 8, w, h))
        EXPECT_EQ(v, 0.f);

    // In a 2 x 2 source all four taps lie at the same distance from (0.5, 0.5).
    std::vector<float> half(4);
    const ImageLevel level{half.data(), 2, 2};
    // Taps (0,0) and (1,1) valid carry 2 of 4 equal weights: exactly half gives 0.
    half = {3.f, 0.f, 0.f, 3.f};
    EXPECT_EQ(reducedDepth(level, 0, 0), 0.f);
    half = {3.f, 4.f, 0.f, 3.f};
    EXPECT_FLOAT_EQ(reducedDepth(level, 0, 0), 10.f / 3.f);
}

TEST(DepthPyramid, SingleLevelNeedsNoDevice)
{
    DepthPyramid pyramid;
    pyramid.levels = 1;
    EXPECT_NO_THROW(generateLevels(pyramid));
}
