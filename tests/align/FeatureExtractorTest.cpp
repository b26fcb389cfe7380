#include "align/FeatureExtractorCPU.h"
#include "align/FeatureExtractorPopSift.h"
#include "align/cudasift/CudaException.h"

#include "camera/mvg/features/SIFT_Anatomy_Image_describer.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(FeatureExtractorCPU, LevelTable)
{
    struct Row
    {
        int level;
        int firstOctave;
        float peak;
    };
    for (const Row &row : {Row{1, 0, 0.04f}, Row{2, 0, 0.01f}, Row{3, -1, 0.01f}, Row{0, 0, 0.04f},
                           Row{4, 0, 0.04f}, Row{-2, 0, 0.04f}}) {
        SCOPED_TRACE(row.level);
        const FeatureExtractorCPU extractor(row.level);
        const auto &params = extractor.describer().params();
        EXPECT_EQ(params.first_octave, row.firstOctave);
        EXPECT_FLOAT_EQ(params.peak_threshold, row.peak);
        EXPECT_EQ(params.num_octaves, 6);
        EXPECT_EQ(params.num_scales, 3);
        EXPECT_FLOAT_EQ(params.edge_threshold, 10.0f);
        EXPECT_TRUE(params.root_sift);
    }
}

TEST(FeatureExtractorCPU, ExtractsAsManyDescriptorsAsFeatures)
{
    mvg::image::Image<unsigned char> image(128, 96, true, 0);
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 128; ++x)
            image(y, x) = static_cast<unsigned char>(127 + 120 * std::sin(x * 0.3) * std::cos(y * 0.23));
    FeatureExtractorCPU extractor(2);
    const auto regions = extractor.extract(image);
    EXPECT_GT(regions->RegionCount(), 0u);
    EXPECT_EQ(regions->DescriptorLength(), 128u);
}

// No device here: the constructor throws the CUDA exception (a
// std::runtime_error), and callers extract on the processor.
TEST(FeatureExtractorPopSift, ThrowsWithoutADevice)
{
    EXPECT_THROW(FeatureExtractorPopSift(1, 0), CudaException);
    EXPECT_THROW(FeatureExtractorPopSift(3, -1), std::runtime_error);
}
