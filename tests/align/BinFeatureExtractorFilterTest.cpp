#include "align/BinFeatureExtractorFilter.h"

#include "camera/mvg/features/ScalarRegions.h"

#include <gtest/gtest.h>

using mvg::features::SIFT_Regions;

namespace {

std::unique_ptr<mvg::features::Regions> grid(const std::vector<std::tuple<float, float, float>> &points)
{
    auto regions = std::make_unique<SIFT_Regions>();
    for (std::size_t i = 0; i < points.size(); ++i) {
        const auto &[x, y, scale] = points[i];
        regions->Features().emplace_back(x, y, scale, 0.0f);
        mvg::features::SiftDescriptor d{};
        d[0] = static_cast<unsigned char>(i);
        regions->Descriptors().push_back(d);
    }
    return regions;
}

} // namespace

TEST(BinFeatureExtractorFilter, KeepsTheLargestScalesSpreadOverTheBins)
{
    // Bounding box 0..100: 10 features in column 0 / row 0, one feature in
    // each of three other bins, 20 features in total.
    std::vector<std::tuple<float, float, float>> points;
    for (int i = 0; i < 10; ++i)
        points.emplace_back(float(i), float(i), float(i + 1)); // bin (0, 0), scales 1..10
    points.emplace_back(100.0f, 100.0f, 5.0f);                 // bin (3, 3)
    points.emplace_back(60.0f, 10.0f, 5.0f);                   // bin (2, 0)
    points.emplace_back(10.0f, 60.0f, 5.0f);                   // bin (0, 2)
    for (int i = 0; i < 7; ++i)
        points.emplace_back(30.0f, 30.0f + i, float(20 - i)); // bin (1, 1), scales 20..14

    // Limit 16: the 11 empty bins come first and take nothing; the bins of one
    // feature take 1 each, then bin (1, 1) takes min(13 / 2, 7) = 6 and bin
    // (0, 0) the remaining 7.
    auto regions = grid(points);
    BinFeatureExtractorFilter(16).filter(regions);
    const auto &kept = static_cast<const SIFT_Regions &>(*regions);
    ASSERT_EQ(kept.RegionCount(), 16u);
    // Taken order: bins of size 1 by column then row: (0, 2), (2, 0), (3, 3).
    EXPECT_EQ(kept.Descriptors()[0][0], 12);
    EXPECT_EQ(kept.Descriptors()[1][0], 11);
    EXPECT_EQ(kept.Descriptors()[2][0], 10);
    for (int k = 0; k < 6; ++k) // bin (1, 1) by decreasing scale
        EXPECT_EQ(kept.Features()[std::size_t(3 + k)].scale(), float(20 - k));
    for (int k = 0; k < 7; ++k) // bin (0, 0) by decreasing scale
        EXPECT_EQ(kept.Features()[std::size_t(9 + k)].scale(), float(10 - k));

    // Within the limit nothing changes, not even the object.
    auto small = grid(points);
    const mvg::features::Regions *before = small.get();
    BinFeatureExtractorFilter(20).filter(small);
    EXPECT_EQ(small.get(), before);
    EXPECT_EQ(small->RegionCount(), 20u);

    // Limit 3: bins take nothing while fewer remain than bins are left, so
    // (0, 2) and (2, 0) are skipped; (3, 3), (1, 1) and (0, 0) take one each.
    auto tiny = grid(points);
    BinFeatureExtractorFilter(3).filter(tiny);
    const auto &few = static_cast<const SIFT_Regions &>(*tiny);
    ASSERT_EQ(few.RegionCount(), 3u);
    EXPECT_EQ(few.Descriptors()[0][0], 10);
    EXPECT_EQ(few.Features()[1].scale(), 20.0f);
    EXPECT_EQ(few.Features()[2].scale(), 10.0f);
}

TEST(BinFeatureExtractorFilter, QuotaCases)
{
    struct Case
    {
        const char *name;
        std::vector<std::tuple<float, float, float>> points;
        std::int64_t limit;
        std::size_t kept;
        std::vector<float> keptScales; // checked when not empty, in output order
    };
    // 16 cells of 4 features each; in cell k (column k / 4, row k % 4) the scales k + 0.1 .. k + 0.4.
    std::vector<std::tuple<float, float, float>> full;
    for (int k = 0; k < 16; ++k)
        for (int i = 1; i <= 4; ++i)
            full.emplace_back(float(k / 4 * 10 + 1), float(k % 4 * 10 + 1), float(k) + 0.1f * float(i));
    full.emplace_back(40.0f, 40.0f, 0.05f); // stretches the box so that every cell spans 10 units; joins cell 15
    // One x: every feature in one column, rows by y.
    std::vector<std::tuple<float, float, float>> oneX;
    for (int i = 0; i < 20; ++i)
        oneX.emplace_back(5.0f, float(i), float(i + 1));

    const std::vector<Case> cases{
        {"limit + 1 is thinned to the limit", full, 64, 64, {}},
        {"ten of sixteen equal cells give one feature each, the later ones in cell order", full, 10, 10, {}},
        {"all features at one x: four cells of one column", oneX, 8, 8, {5, 4, 10, 9, 15, 14, 20, 19}},
    };
    for (const Case &c : cases) {
        auto regions = grid(c.points);
        BinFeatureExtractorFilter(c.limit).filter(regions);
        const auto &kept = static_cast<const SIFT_Regions &>(*regions);
        ASSERT_EQ(kept.RegionCount(), c.kept) << c.name;
        if (!c.keptScales.empty()) {
            std::vector<float> scales;
            for (const auto &f : kept.Features())
                scales.push_back(f.scale());
            EXPECT_EQ(scales, c.keptScales) << c.name;
        }
    }
}
