#include "align/cudasift/SiftExtractArithmetic.h"
#include "align/cudasift/SiftExtractTables.h"
#include "align/cudasift/cudaImage.h"
#include "align/cudasift/cudaSiftH.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

using namespace cudasift;

namespace {

// peak - 0.01 ((x - x0)^2 + b (y - y0)^2 + (s - s0)^2) around the centre,
// offsets in the neighbourhood's own units (s: -1 below, +1 above).
DogNeighbourhood quadratic(float peak, float b, float x0, float y0, float s0)
{
    DogNeighbourhood n;
    for (int s = -1; s <= 1; ++s)
        for (int y = -1; y <= 1; ++y)
            for (int x = -1; x <= 1; ++x)
                n.v[s + 1][y + 1][x + 1] =
                    peak - 0.01f * ((x - x0) * (x - x0) + b * (y - y0) * (y - y0) + (s - s0) * (s - s0));
    return n;
}

} // namespace

TEST(SiftExtract, DetectionAndRefinementOfQuadraticPeaks)
{
    struct Row
    {
        const char *name;
        float peak, b, x0, y0, s0, lowestScale;
        bool extremum, accepted;
    };
    const Row rows[] = {
        {"maximum off the pixel", 0.5f, 1.0f, 0.3f, -0.2f, 0.25f, 0.0f, true, true},
        {"minimum", -0.5f, -1.0f, 0.3f, -0.2f, 0.25f, 0.0f, false, false}, // a saddle: no extremum
        {"below the threshold", 0.02f, 1.0f, 0.3f, -0.2f, 0.25f, 0.0f, false, false},
        {"ridge: trace^2 above 10 x determinant", 0.5f, 0.1f, 0.3f, -0.2f, 0.25f, 0.0f, true, false},
        {"scale below the lowest scale", 0.5f, 1.0f, 0.3f, -0.2f, -0.25f, 2.0f, true, false},
    };
    const int column = 40, row = 17, s = 2;
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        const DogNeighbourhood n = quadratic(r.peak, r.b, r.x0, r.y0, r.s0);
        EXPECT_EQ(IsDogExtremum(n, 0.03f), r.extremum);
        if (!r.extremum)
            continue; // only extrema are refined
        RefinedPoint p{};
        EXPECT_EQ(RefineDogExtremum(n, column, row, s, 10.0f, r.lowestScale, p), r.accepted);
        if (r.accepted) {
            EXPECT_NEAR(p.x, column + r.x0, 1e-4f);
            EXPECT_NEAR(p.y, row + r.y0, 1e-4f);
            // A peak above the middle image has a larger scale than the level's.
            EXPECT_NEAR(p.scale, std::exp2((s + r.s0) / 5.0f), 1e-4f);
            EXPECT_NEAR(p.sharpness, r.peak, 1e-5f);
            EXPECT_NEAR(p.edgeness, 4.0f, 1e-3f); // equal curvatures: (2k)^2 / k^2
        }
    }
    // A minimum is found too (below -threshold and every neighbour).
    DogNeighbourhood minimum = quadratic(0.5f, 1.0f, 0.0f, 0.0f, 0.0f);
    for (auto &plane : minimum.v)
        for (auto &line : plane)
            for (float &value : line)
                value = -value;
    EXPECT_TRUE(IsDogExtremum(minimum, 0.03f));
    // A neighbour equal to the centre stops it.
    DogNeighbourhood tie = quadratic(0.5f, 1.0f, 0.0f, 0.0f, 0.0f);
    tie.v[2][1][1] = tie.v[1][1][1];
    EXPECT_FALSE(IsDogExtremum(tie, 0.03f));
}

TEST(SiftExtract, PointSlotsAndCounters)
{
    // Beyond the capacity a detection is dropped, never written over the last record.
    EXPECT_EQ(PointSlot(0, 3), 0);
    EXPECT_EQ(PointSlot(2, 3), 2);
    EXPECT_EQ(PointSlot(3, 3), -1);
    EXPECT_EQ(PointSlot(1000, 3), -1);
    EXPECT_EQ(PointSlot(0, 0), -1);

    // Octave o uses counters 2o-1, 2o, 2o+1; the next octave begins where it ends.
    EXPECT_EQ(OctaveBeginCounter(1), 1);
    EXPECT_EQ(OctaveDetectedCounter(3), 6);
    EXPECT_EQ(OctaveEndCounter(7), 15);
    EXPECT_EQ(OctaveEndCounter(2), OctaveBeginCounter(3));
    // The count includes the finest octave's second orientations (counter 2n + 1).
    unsigned int counters[kPointCounters] = {0, 0, 40, 45, 100, 120, 125, 131};
    EXPECT_EQ(ExtractedPointCount(counters, 3, 1000), 131);
    EXPECT_EQ(ExtractedPointCount(counters, 3, 100), 100);
    EXPECT_EQ(ExtractedPointCount(counters, 2, 1000), 120);
}

TEST(SiftExtract, OrientationBinsAndPeaks)
{
    struct Bin
    {
        float dx, dy;
        int bin;
    };
    for (const Bin &b : {Bin{1, 0, 16}, Bin{0, 1, 24}, Bin{0, -1, 8}, Bin{-1, 0, 0}, Bin{-1, -1e-7f, 0},
                         Bin{1, 1, 20}, Bin{0, 0, 16}})
        EXPECT_EQ(OrientationBin(b.dx, b.dy), b.bin) << b.dx << " " << b.dy;

    // A ramp rising along +x: every sample in bin 16, one peak at 180 degrees.
    float histogram[kOrientationBins] = {};
    for (int gy = 0; gy < 11; ++gy)
        for (int gx = 0; gx < 11; ++gx)
            histogram[OrientationBin(0.2f, 0.0f)] += 0.2f * OrientationWeight(gx, 2.0f) * OrientationWeight(gy, 2.0f);
    float second = -1.0f, ratio = -1.0f;
    EXPECT_FLOAT_EQ(OrientationPeaks(histogram, second, ratio), 180.0f);
    EXPECT_EQ(ratio, 0.0f);

    // Two bumps: bin 4 (45 degrees, with a shoulder toward bin 5) and bin 28, 0.9 as high.
    float two[kOrientationBins] = {};
    two[4] = 1.0f;
    two[5] = 0.5f;
    two[28] = 1.2f;
    const float best = OrientationPeaks(two, second, ratio);
    EXPECT_NEAR(second, 315.0f, 1e-3f);
    EXPECT_GT(best, 45.0f);
    EXPECT_LT(best, 56.25f);
    EXPECT_NEAR(ratio, (6.0f * 1.2f) / (6.0f * 1.0f + 4.0f * 0.5f), 1e-5f);
    // Weights: 1 at the centre, exp(-25 / (4.5 s^2)) at the ends.
    EXPECT_FLOAT_EQ(OrientationWeight(5, 3.0f), 1.0f);
    EXPECT_NEAR(OrientationWeight(0, 1.0f), std::exp(-25.0f / 4.5f), 1e-7f);
}

TEST(SiftExtract, DescriptorSamplesStayInsideTheirCells)
{
    // Angle 0 lies on bin 4; sample column 5 sits at cell position 0.875.
    std::vector<float> descriptor(128, 0.0f);
    auto add = [&](int index, float weight) {
        ASSERT_GE(index, 0);
        ASSERT_LT(index, 128);
        descriptor[index] += weight;
    };
    SpreadDescriptorSample(5, 9, 3.0f, 0.0f, add);
    const float w = 3.0f * DescriptorWeight(5) * DescriptorWeight(9);
    // Row position (9 - 1.5) / 4 = 1.875: rows 1 and 2.
    EXPECT_NEAR(descriptor[8 * (4 * 1 + 0) + 4], w * 0.125f * 0.125f, 1e-6f);
    EXPECT_NEAR(descriptor[8 * (4 * 2 + 1) + 4], w * 0.875f * 0.875f, 1e-6f);
    EXPECT_NEAR(std::accumulate(descriptor.begin(), descriptor.end(), 0.0f), w, 1e-5f);

    // +pi (bin position just past 8) and -pi fold into bins 0 and 7; corner
    // samples keep only the cells inside the grid.
    for (float gy : {0.0f, -0.0f}) {
        std::fill(descriptor.begin(), descriptor.end(), 0.0f);
        SpreadDescriptorSample(15, 0, -1.0f, gy, add);
        SpreadDescriptorSample(0, 15, -1.0f, gy, add);
        float total = 0.0f;
        for (int k = 0; k < 128; ++k) {
            total += descriptor[k];
            if (descriptor[k] > 0.0f) {
                EXPECT_TRUE(k % 8 == 0 || k % 8 == 7 || k % 8 == 1) << k;
            }
        }
        EXPECT_GT(total, 0.0f);
    }

    // Normalisation: unit length, values limited to 0.2 before the second pass.
    std::vector<float> single(128, 0.0f);
    single[3] = 5.0f;
    NormalizeSiftDescriptor(single.data());
    EXPECT_FLOAT_EQ(single[3], 1.0f);
    std::vector<float> two(128, 0.0f);
    two[0] = 3.0f;
    two[1] = 1.0f;
    two[2] = 0.1f;
    NormalizeSiftDescriptor(two.data());
    // After the first pass: 0.2, 0.2 (0.316 limited), 0.0316.
    const float norm = std::sqrt(0.2f * 0.2f * 2 + std::pow(0.1f / std::sqrt(10.01f), 2.0f));
    EXPECT_NEAR(two[0], 0.2f / norm, 1e-5f);
    EXPECT_NEAR(two[1], 0.2f / norm, 1e-5f);
    std::vector<float> zero(128, 0.0f);
    NormalizeSiftDescriptor(zero.data());
    EXPECT_EQ(zero[0], 0.0f);

    float block[4];
    ScaleUpBlock(1.0f, 3.0f, 5.0f, 7.0f, block);
    EXPECT_EQ(block[0], 1.0f);
    EXPECT_EQ(block[1], 2.0f);
    EXPECT_EQ(block[2], 3.0f);
    EXPECT_EQ(block[3], 4.0f);
}

TEST(SiftExtract, FilterTables)
{
    float table[kLaplaceKernelFloats] = {};
    BuildScaleKernels(table, 5, 0.0);
    for (int octave = 1; octave <= 5; ++octave)
        for (int level = 0; level < 8; ++level) {
            const float *taps = table + octave * 192 + 16 * level;
            EXPECT_NEAR(taps[0] + 2 * (taps[1] + taps[2] + taps[3] + taps[4]), 1.0f, 1e-6f) << octave << " " << level;
            EXPECT_GT(taps[0], taps[1]);
        }
    // The finest octave has initial blur 0: level 1 is sigma 1.
    EXPECT_NEAR(table[5 * 192 + 16 + 1] / table[5 * 192 + 16], std::exp(-0.5f), 1e-6f);
    // Octave 4 has blur 0.25: level 1 has variance 1 - 0.0625.
    EXPECT_NEAR(table[4 * 192 + 16 + 1] / table[4 * 192 + 16], std::exp(-1.0 / (2 * 0.9375)), 1e-6f);
    // Row block 0 and the unused taps stay empty.
    EXPECT_EQ(table[7], 0.0f);
    EXPECT_EQ(table[5 * 192 + 5], 0.0f);

    float low[9];
    LowPassTaps(1.5f, low);
    EXPECT_NEAR(std::accumulate(low, low + 9, 0.0f), 1.0f, 1e-6f);
    EXPECT_NEAR(low[5] / low[4], std::exp(-1.0f / (2 * 2.25f)), 1e-6f);
    EXPECT_EQ(low[0], low[8]);
    float down[5];
    ScaleDownTaps(0.5f, down);
    EXPECT_NEAR(std::accumulate(down, down + 5, 0.0f), 1.0f, 1e-6f);
    EXPECT_NEAR(down[3] / down[2], std::exp(-1.0f), 1e-6f);

    // The parameter cache is per device.
    FilterTapCache cache;
    EXPECT_TRUE(cache.needsUpload(0, 0.5f));
    EXPECT_FALSE(cache.needsUpload(0, 0.5f));
    EXPECT_TRUE(cache.needsUpload(1, 0.5f));
    EXPECT_TRUE(cache.needsUpload(0, 1.0f));
    EXPECT_TRUE(cache.needsUpload(0, 0.5f));
}

TEST(SiftExtract, ScratchSizes)
{
    // 100 x 60, two octaves: 60 x 128 + 30 x 128 + 15 x 128 floats.
    const SiftScratchSize small = ComputeSiftScratchSize(100, 60, 2, false);
    EXPECT_EQ(small.size, 13440u);
    EXPECT_EQ(small.temporary, 8u * 13440u);
    EXPECT_EQ(small.rows, 120u);
    // Scale-up doubles the working size first.
    EXPECT_EQ(ComputeSiftScratchSize(50, 30, 1, true).size, 60u * 128u + 30u * 128u);
    // A 20-megapixel image upsampled needs more than 2^31 bytes: 64-bit sizes.
    const SiftScratchSize large = ComputeSiftScratchSize(5472, 3648, 5, true);
    const std::uint64_t floats = large.size + large.temporary;
    EXPECT_GT(floats * 4, std::uint64_t(1) << 31);
    EXPECT_GE(large.rows * 4096, floats * 4);
    EXPECT_LT(large.rows * 4096, floats * 4 + 4 * 4096);
}

// Without a device every entry that needs one throws the CUDA exception.
TEST(SiftExtract, NoDeviceThrows)
{
    SiftPointBuffer buffer;
    GpuImage image;
    EXPECT_ANY_THROW(ExtractSiftPoints(buffer, image, 3, 1.0, 3.0f, 0.0f, false));
    EXPECT_NO_THROW(FreeSiftScratch(nullptr));
}
