#include "align/pairs/MixedPairSelector.h"

#include "core/Approximator.h"
#include "model/HolmvarenImageSet.h"

#include <algorithm>

AbstractPairSelector::PairList MixedPairSelector::candidatePairs(const HolmvarenImageSet *imageSet,
                                                                 Approximator::Proxy *proxy) const
{
    TelemetryPairSelector::Selection telemetry = mTelemetry.select(imageSet, proxy);
    if (telemetry.withoutPyramid.empty())
        return std::move(telemetry.pairs);

    std::vector<unsigned long> enabled;
    for (const auto &entry : imageSet->bundle()->views)
        if (imageSet->imageMetadata(entry.first)->isEnabled())
            enabled.push_back(entry.first);
    const auto &blind = telemetry.withoutPyramid; // ascending, like enabled
    PairList candidates = std::move(telemetry.pairs);
    for (std::size_t a = 0; a < enabled.size(); ++a)
        for (std::size_t b = a + 1; b < enabled.size(); ++b)
            if (std::binary_search(blind.begin(), blind.end(), enabled[a]) ||
                std::binary_search(blind.begin(), blind.end(), enabled[b]))
                candidates.emplace_back(enabled[a], enabled[b]);
    // Telemetry pairs join two images with pyramids, so no pair occurs twice.
    std::sort(candidates.begin(), candidates.end());
    return candidates;
}

AbstractPairSelector::PairList MixedPairSelector::getPairs(const HolmvarenImageSet *imageSet,
                                                           Approximator::Proxy *proxy) const
{
    Approximator::Proxy *telemetryProxy = nullptr;
    Approximator::Proxy *contentProxy = nullptr;
    std::shared_ptr<Approximator::Main> main;
    if (proxy) {
        main = proxy->cast<Approximator::Main>(2);
        main->setPhase(0, Approximator::Fn::Constant(1.0), QString(), 0.01);
        main->setPhase(1, Approximator::Fn::Constant(1.0), QString(), 0.99);
        telemetryProxy = &main->proxy(0);
        contentProxy = &main->proxy(1);
    }
    const PairList candidates = candidatePairs(imageSet, telemetryProxy);
    return mPreemptive.getPairsFromExisting(imageSet, candidates, contentProxy);
}
