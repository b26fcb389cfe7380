#include "align/cudasift/AnatomySiftFeatures.h"

#include "camera/mvg/features/ScalarRegions.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace cudasift;
using mvg::features::SIFT_Regions;

namespace {

// Features with the given sigmas; feature i has i % 3 + 1 orientations, and
// descriptor value j of orientation o is 100 o + j / 2.
GpuSiftFeatures makeFeatures(const std::vector<float> &sigmas)
{
    GpuSiftFeatures result;
    for (std::size_t i = 0; i < sigmas.size(); ++i) {
        GpuSiftFeature f;
        f.x = float(i);
        f.y = 2.0f * float(i);
        f.sigma = sigmas[i];
        f.orientationCount = int(i % 3) + 1;
        f.firstOrientation = int(result.orientations.size());
        for (int o = 0; o < f.orientationCount; ++o) {
            result.orientations.push_back(0.5f * float(o) + float(i));
            for (int j = 0; j < 128; ++j)
                result.descriptors.push_back(float(100 * (o % 2)) + 0.5f * float(j));
        }
        result.features.push_back(f);
    }
    return result;
}

} // namespace

TEST(AnatomySiftFeatures, OneRegionPerOrientationWithTruncatedBytes)
{
    GpuSiftFeatures result;
    result.features.push_back({10.5f, 20.25f, 3.0f, 3, 0});
    result.features.push_back({1.0f, 2.0f, 1.5f, 0, 3}); // no orientation, no region
    result.orientations = {0.1f, 1.2f, 2.3f};
    result.descriptors.assign(3 * 128, 0.0f);
    result.descriptors[0] = 37.9f;
    result.descriptors[1] = 0.99f;
    result.descriptors[128 + 5] = 255.0f;
    result.descriptors[128 + 6] = 300.0f; // above the byte range: 255, as the CPU extractor's
    result.descriptors[256 + 127] = 12.0f;

    const auto regions = regionsFromGpuFeatures(result);
    const auto &sift = dynamic_cast<const SIFT_Regions &>(*regions);
    ASSERT_EQ(sift.RegionCount(), 3u);
    ASSERT_EQ(sift.Descriptors().size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(sift.Features()[i].x(), 10.5f);
        EXPECT_EQ(sift.Features()[i].y(), 20.25f);
        EXPECT_EQ(sift.Features()[i].scale(), 3.0f);
        EXPECT_EQ(sift.Features()[i].orientation(), result.orientations[i]);
    }
    EXPECT_EQ(sift.Descriptors()[0][0], 37);
    EXPECT_EQ(sift.Descriptors()[0][1], 0);
    EXPECT_EQ(sift.Descriptors()[1][5], 255);
    EXPECT_EQ(sift.Descriptors()[1][6], 255);
    EXPECT_EQ(sift.Descriptors()[2][127], 12);
    EXPECT_EQ(regionsFromGpuFeatures(GpuSiftFeatures())->RegionCount(), 0u);
}

TEST(AnatomySiftFeatures, KeepsTheLargestScalesInFoundOrder)
{
    const std::vector<float> sigmas = {2.0f, 9.0f, 1.0f, 9.0f, 5.0f, 3.0f};
    GpuSiftFeatures all = makeFeatures(sigmas);
    GpuSiftFeatures kept = all;
    keepLargestScales(kept, 3);
    ASSERT_EQ(kept.features.size(), 3u);
    // 9, 9 and 5: features 1, 3 and 4, in that order, each with its own orientations and descriptors.
    const std::size_t expected[] = {1, 3, 4};
    std::size_t orientation = 0;
    for (std::size_t k = 0; k < 3; ++k) {
        const GpuSiftFeature &f = kept.features[k];
        const GpuSiftFeature &source = all.features[expected[k]];
        EXPECT_EQ(f.x, source.x);
        EXPECT_EQ(f.orientationCount, source.orientationCount);
        EXPECT_EQ(f.firstOrientation, int(orientation));
        for (int o = 0; o < f.orientationCount; ++o) {
            EXPECT_EQ(kept.orientations[orientation + o], all.orientations[source.firstOrientation + o]);
            for (int j = 0; j < 128; ++j)
                ASSERT_EQ(kept.descriptors[(orientation + o) * 128 + j],
                          all.descriptors[(source.firstOrientation + o) * 128 + j]);
        }
        orientation += f.orientationCount;
    }
    EXPECT_EQ(kept.orientations.size(), orientation);
    EXPECT_EQ(kept.descriptors.size(), orientation * 128);

    GpuSiftFeatures untouched = all;
    keepLargestScales(untouched, sigmas.size());
    EXPECT_EQ(untouched.orientations, all.orientations);
    keepLargestScales(untouched, 0);
    EXPECT_TRUE(untouched.features.empty() && untouched.descriptors.empty());
}

TEST(AnatomySiftFeatures, SeedImageSize)
{
    struct Row
    {
        int width, height;
        float d;
        int seedWidth, seedHeight;
    };
    for (const Row &row : {Row{5472, 3648, 0.0f, 5472, 3648}, Row{5472, 3648, -1.0f, 10944, 7296},
                           Row{101, 75, 1.0f, 50, 37}, Row{5472, 3648, 0.5f, 3869, 2579},
                           Row{0, 10, 0.0f, 0, 10}, Row{4000, 3000, 2.0f, 1000, 750}}) {
        SCOPED_TRACE(testing::Message() << row.width << "x" << row.height << " d " << row.d);
        int w = -1, h = -1;
        seedImageSize(row.width, row.height, row.d, w, h);
        EXPECT_EQ(w, row.seedWidth);
        EXPECT_EQ(h, row.seedHeight);
    }
}

TEST(AnatomySiftFeatures, PipelineKeptWhileTheDownsamplingStaysTheSame)
{
    struct Pipeline
    {
        float d;
    };
    DownsamplingCache<Pipeline> cache;
    int builds = 0;
    auto maker = [&](float d) {
        return [&builds, d] {
            ++builds;
            return std::make_unique<Pipeline>(Pipeline{d});
        };
    };
    EXPECT_FALSE(cache.built());
    EXPECT_EQ(cache.current(), 0.0f);
    // A first image with d = 0 still builds one.
    Pipeline *first = &cache.get(0.0f, maker(0.0f));
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(&cache.get(0.0f, maker(0.0f)), first);
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(cache.get(-0.582f, maker(-0.582f)).d, -0.582f);
    EXPECT_EQ(builds, 2);
    EXPECT_EQ(cache.current(), -0.582f);
    cache.get(-0.582f, maker(-0.582f));
    EXPECT_EQ(builds, 2);

    // A build that throws keeps no pipeline; the next image builds again.
    EXPECT_THROW(cache.get(1.0f, []() -> std::unique_ptr<Pipeline> { throw std::runtime_error("no memory"); }),
                 std::runtime_error);
    EXPECT_FALSE(cache.built());
    cache.get(-0.582f, maker(-0.582f));
    EXPECT_EQ(builds, 3);
    cache.clear();
    EXPECT_FALSE(cache.built());
}
