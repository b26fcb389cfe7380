#include "align/BinFeatureExtractorFilter.h"

#include "camera/mvg/features/ScalarRegions.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <vector>

void BinFeatureExtractorFilter::filter(std::unique_ptr<mvg::features::Regions> &regions) const
{
    auto *sift = dynamic_cast<mvg::features::SIFT_Regions *>(regions.get());
    if (!sift || sift->RegionCount() <= std::uint64_t(mLimit))
        return;
    const auto &features = sift->Features();
    float minX = features[0].x(), maxX = minX, minY = features[0].y(), maxY = minY;
    for (const auto &f : features) {
        minX = std::min(minX, f.x());
        maxX = std::max(maxX, f.x());
        minY = std::min(minY, f.y());
        maxY = std::max(maxY, f.y());
    }
    auto cell = [](float v, float lo, float hi) {
        const float extent = hi - lo;
        return extent > 0 ? std::min(3, int(4 * (v - lo) / extent)) : 0;
    };
    // Bins indexed column * 4 + row, so that index order is column, then row.
    std::array<std::vector<std::size_t>, 16> bins;
    for (std::size_t i = 0; i < features.size(); ++i)
        bins[std::size_t(cell(features[i].x(), minX, maxX) * 4 + cell(features[i].y(), minY, maxY))].push_back(i);
    for (auto &bin : bins)
        std::stable_sort(bin.begin(), bin.end(),
                         [&](std::size_t a, std::size_t b) { return features[a].scale() > features[b].scale(); });
    std::array<std::size_t, 16> order;
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return bins[a].size() < bins[b].size(); });

    std::unique_ptr<mvg::features::Regions> kept(sift->EmptyClone());
    std::uint64_t remaining = std::uint64_t(std::max<std::int64_t>(mLimit, 0));
    std::uint64_t binsLeft = 16;
    for (std::size_t b : order) {
        if (remaining >= binsLeft) {
            const std::uint64_t take = std::min<std::uint64_t>(remaining / binsLeft, bins[b].size());
            for (std::uint64_t k = 0; k < take; ++k)
                sift->CopyRegion(bins[b][k], kept.get());
            remaining -= take;
        }
        --binsLeft;
    }
    regions = std::move(kept);
}
