#pragma once

#include "camera/mvg/matching/IndMatch.h"

#include <QDir>

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

class Bundle;
namespace Approximator {
class Proxy;
}

// Matches and verifies image pairs in batches of at most maxViewsPerBatch
// views (selectBatchPairs): per batch the views' regions are loaded, matched
// by cascade hashing around one mean descriptor of all views, cleaned of
// duplicate keypoints, verified by an essential matrix (AC-RANSAC, 4 px,
// 4096 iterations), and pairs with at least 30 inliers are kept. A limiter
// keeps at most two batches loaded. Pairs are ordered: (a, b) and (b, a)
// are two pairs; repeated pairs count once.
class FeatureMatchingEngine
{
public:
    // bundle is not owned and must outlive the engine.
    explicit FeatureMatchingEngine(const Bundle *bundle);
    ~FeatureMatchingEngine();
    FeatureMatchingEngine(const FeatureMatchingEngine &) = delete;
    FeatureMatchingEngine &operator=(const FeatureMatchingEngine &) = delete;

    void setFeaturesDir(const QDir &dir);
    // Stored only: matching runs on the processor.
    void setCudaDevices(const std::vector<int> &devices);
    void setDistanceRatio(float ratio);
    float distanceRatio() const;
    // Throws std::invalid_argument for a limit below 2.
    void setMaxViewsPerBatch(std::size_t limit);
    std::size_t maxViewsPerBatch() const;

    // Returns the verified matches per pair (no entry for pairs that failed or
    // kept fewer than 30). Throws "stopped" on a stop, std::out_of_range for a
    // pair view absent from the bundle. proxy must not be null.
    mvg::matching::PairWiseMatches run(const std::vector<std::pair<unsigned long, unsigned long>> &pairs,
                                       Approximator::Proxy *proxy);

private:
    struct Options;
    std::unique_ptr<Options> d;
};
