#include "align/cudasift/AnatomySiftFeatures.h"

#include "camera/mvg/features/ScalarRegions.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace cudasift {

std::unique_ptr<mvg::features::Regions> regionsFromGpuFeatures(const GpuSiftFeatures &result)
{
    auto regions = std::make_unique<mvg::features::SIFT_Regions>();
    const std::size_t count = result.orientations.size();
    regions->Features().reserve(count);
    regions->Descriptors().reserve(count);
    for (const GpuSiftFeature &f : result.features)
        for (int i = 0; i < f.orientationCount; ++i) {
            const std::size_t o = std::size_t(f.firstOrientation) + std::size_t(i);
            regions->Features().emplace_back(f.x, f.y, f.sigma, result.orientations[o]);
            mvg::features::SIFT_Regions::DescriptorT bytes;
            const float *values = result.descriptors.data() + o * bytes.size();
            for (std::size_t j = 0; j < bytes.size(); ++j)
                bytes[j] = static_cast<unsigned char>(std::min(std::max(values[j], 0.0f), 255.0f));
            regions->Descriptors().push_back(bytes);
        }
    return regions;
}

void keepLargestScales(GpuSiftFeatures &result, std::size_t maxFeatures)
{
    if (result.features.size() <= maxFeatures)
        return;
    std::vector<std::size_t> order(result.features.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return result.features[a].sigma > result.features[b].sigma;
    });
    order.resize(maxFeatures);
    std::sort(order.begin(), order.end());

    GpuSiftFeatures kept;
    kept.features.reserve(maxFeatures);
    for (std::size_t index : order) {
        GpuSiftFeature f = result.features[index];
        const auto first = result.orientations.begin() + f.firstOrientation;
        const auto descr = result.descriptors.begin() + std::ptrdiff_t(f.firstOrientation) * 128;
        f.firstOrientation = int(kept.orientations.size());
        kept.orientations.insert(kept.orientations.end(), first, first + f.orientationCount);
        kept.descriptors.insert(kept.descriptors.end(), descr, descr + std::ptrdiff_t(f.orientationCount) * 128);
        kept.features.push_back(f);
    }
    result = std::move(kept);
}

void seedImageSize(int width, int height, float downsampling, int &seedWidth, int &seedHeight)
{
    const double factor = std::exp2(double(downsampling));
    seedWidth = std::max(0, int(std::floor(std::max(width, 0) / factor)));
    seedHeight = std::max(0, int(std::floor(std::max(height, 0) / factor)));
}

} // namespace cudasift
