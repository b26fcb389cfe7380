#pragma once

#include "align/pairs/AbstractPairSelector.h"
#include "align/pairs/RedundancyPass.h"
#include "camera/mvg/matching/IndMatch.h"

#include <QDir>

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace mvg::sfm {
class Regions_Provider;
struct SfM_Data;
} // namespace mvg::sfm

// Chooses pairs by image content: matches at most maxFeatures() thinned
// features per view putatively (cascade hashing), verifies pairs with at
// least minMatches() putative matches by an essential matrix, selects pairs
// with at least minMatches() inliers and tops the selection up until every
// view takes part in 60 pairs and the pair graph is connected. Reads the
// feature files of the project's "bundle/features" folder. The result is
// sorted by first id, then second id, and does not depend on the thread count.
class PreemptivePairSelector : public AbstractPairSelector
{
public:
    // Candidates: every pair of enabled images (smaller id first).
    PairList getPairs(const HolmvarenImageSet *imageSet, Approximator::Proxy *proxy) const override;
    // Candidates: the existing pairs in their own orientation; a pair given
    // again (in either orientation) counts once, a pair of one image not at all.
    PairList getPairsFromExisting(const HolmvarenImageSet *imageSet, const PairList &existing,
                                  Approximator::Proxy *proxy) const;

    std::size_t maxFeatures() const { return mMaxFeatures; }
    void setMaxFeatures(std::size_t maxFeatures) { mMaxFeatures = maxFeatures; }
    std::size_t minMatches() const { return mMinMatches; }
    void setMinMatches(std::size_t minMatches) { mMinMatches = minMatches; }
    // Devices for GPU putative matching. Until that path exists a non-empty
    // list is logged and the CPU matches.
    const std::vector<int> &cudaDevices() const { return mCudaDevices; }
    void setCudaDevices(const std::vector<int> &devices) { mCudaDevices = devices; }
    // The folder the features are read from; pairs::featureFolder of the
    // image set until one is set.
    void setFeaturesFolder(const QDir &folder) { mFeaturesFolder = folder; }

private:
    PairList selectPairs(const HolmvarenImageSet *imageSet, const std::set<pairs::ViewPair> &candidates,
                         Approximator::Proxy *proxy) const;

    std::size_t mMaxFeatures = 4000;
    std::size_t mMinMatches = 40;
    float mRatio = 0.8f;
    std::size_t mTargetPairsPerView = 60;
    std::vector<int> mCudaDevices;
    std::optional<QDir> mFeaturesFolder;
};

// Returns the pairs whose essential matrix (AC-RANSAC, 8 px, 1024 iterations)
// could be estimated, with their inliers. Pairs are verified in parallel.
mvg::matching::PairWiseMatches filterByEssentialMatrix(const mvg::sfm::SfM_Data &scene,
                                                       const std::shared_ptr<mvg::sfm::Regions_Provider> &regions,
                                                       const mvg::matching::PairWiseMatches &putative);

namespace pairs {

// Records every pair's putative match count in putativeCounts and returns
// the pairs with at least minMatches matches, for verification.
mvg::matching::PairWiseMatches pairsToVerify(const mvg::matching::PairWiseMatches &putative, std::size_t minMatches,
                                             std::map<ViewPair, std::size_t> &putativeCounts);

// Inserts every pair with at least minMatches inliers into selection; returns
// how many were inserted.
std::size_t addPairsAboveThreshold(const std::map<ViewPair, std::size_t> &inlierCounts, std::size_t minMatches,
                                   std::set<ViewPair> &selection);

} // namespace pairs
