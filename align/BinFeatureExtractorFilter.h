#pragma once

#include "camera/mvg/features/Regions.h"

#include <cstdint>
#include <memory>

// Thins the regions of a view. Implementations keep no state across calls
// and may be called concurrently for different views.
class AbstractFeatureFilter
{
public:
    virtual ~AbstractFeatureFilter() = default;
    virtual void filter(std::unique_ptr<mvg::features::Regions> &regions) const = 0;
};

// Keeps at most limit features spread over a 4 x 4 grid of bins over their
// bounding box: bins are visited from the fewest features to the most (ties
// by column, then row), and each takes its largest-scale features up to an
// equal share of what remains. Regions within the limit stay unchanged.
// Works on SIFT regions (Scalar_Regions of SIOPointFeature); others stay unchanged.
class BinFeatureExtractorFilter : public AbstractFeatureFilter
{
public:
    explicit BinFeatureExtractorFilter(std::int64_t limit) : mLimit(limit) {}
    void filter(std::unique_ptr<mvg::features::Regions> &regions) const override;

private:
    std::int64_t mLimit;
};
