#pragma once

#include "align/pairs/AbstractPairSelector.h"

#include <vector>

// Pairs every two enabled images whose viewing pyramids intersect. A pyramid
// needs a pose prior and a pinhole prior camera; its base lies at the prior's
// target distance, else where the optical axis meets the ground (height
// above ground, the prior's or flyHeight(), over the axis's downward
// cosine), else 100000 units away. The pair search runs in parallel; the
// result is sorted with first < second and the same for any thread count.
class TelemetryPairSelector : public AbstractPairSelector
{
public:
    // The pairs, and the enabled images that got no valid pyramid (ascending).
    struct Selection
    {
        PairList pairs;
        std::vector<unsigned long> withoutPyramid;
    };

    PairList getPairs(const HolmvarenImageSet *imageSet, Approximator::Proxy *proxy) const override;
    // As getPairs, also naming the enabled images without a pyramid.
    Selection select(const HolmvarenImageSet *imageSet, Approximator::Proxy *proxy) const;

    // Height of the cameras above ground, for priors without a positive one.
    double flyHeight() const { return mFlyHeight; }
    void setFlyHeight(double height) { mFlyHeight = height; }

private:
    double mFlyHeight = 0.0;
};
