#pragma once

#include "align/pairs/AbstractPairSelector.h"
#include "align/pairs/PreemptivePairSelector.h"
#include "align/pairs/TelemetryPairSelector.h"

// The default selector: the telemetry stage proposes the pairs whose viewing
// pyramids intersect, and the preemptive selector keeps among them those its
// content check supports (topped up by its redundancy pass). An enabled image
// without a valid pyramid (no telemetry, no pinhole prior camera) is proposed
// with every other enabled image, so sets without telemetry still align; two
// images with pyramids are proposed only when the pyramids intersect.
// Progress is split 1 to 99 between the stages.
class MixedPairSelector : public AbstractPairSelector
{
public:
    PairList getPairs(const HolmvarenImageSet *imageSet, Approximator::Proxy *proxy) const override;

    double flyHeight() const { return mTelemetry.flyHeight(); }
    void setFlyHeight(double height) { mTelemetry.setFlyHeight(height); }
    std::size_t maxFeatures() const { return mPreemptive.maxFeatures(); }
    void setMaxFeatures(std::size_t maxFeatures) { mPreemptive.setMaxFeatures(maxFeatures); }
    std::size_t minMatches() const { return mPreemptive.minMatches(); }
    void setMinMatches(std::size_t minMatches) { mPreemptive.setMinMatches(minMatches); }
    const std::vector<int> &cudaDevices() const { return mPreemptive.cudaDevices(); }
    void setCudaDevices(const std::vector<int> &devices) { mPreemptive.setCudaDevices(devices); }
    void setFeaturesFolder(const QDir &folder) { mPreemptive.setFeaturesFolder(folder); }

    // The candidates of the content stage: the telemetry pairs, and every
    // pair of enabled images in which one image has no pyramid; sorted, first < second.
    PairList candidatePairs(const HolmvarenImageSet *imageSet, Approximator::Proxy *proxy) const;

private:
    TelemetryPairSelector mTelemetry;
    PreemptivePairSelector mPreemptive;
};
