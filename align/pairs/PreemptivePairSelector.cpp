#include "align/pairs/PreemptivePairSelector.h"

#include "align/CascadeHashingMatcher.h"
#include "align/GeometricFilter.h"
#include "align/cudasift/CudaException.h"
#include "align/cudasift/CudaSiftMatcher.h"
#include "align/pairs/PartialRegions.h"
#include "align/pairs/PutativeBatchMatching.h"
#include "camera/BundleToSfmData.h"
#include "camera/mvg/robust/GeometricFilter_EMatrix_AC.h"
#include "core/Approximator.h"
#include "model/HolmvarenImageSet.h"

#include <QDebug>

#include <algorithm>
#include <climits>

namespace {

// Progress key holding the number of candidate pairs.
constexpr int kCandidatePairsKey = 6;

// A CUDA device's matcher in the batch graph.
class CudaBatchMatcher : public pairs::PutativeBatchMatcher
{
public:
    CudaBatchMatcher(int device, unsigned long maxFeatures, float ratio)
        : mMatcher(true, device, int(std::min<unsigned long>(maxFeatures, INT_MAX)), ratio)
    {
    }
    std::size_t viewBatchLimit() const override { return mMatcher.viewBatchLimit(); }
    void run(const std::shared_ptr<mvg::sfm::Regions_Provider> &provider, const PairSet &pairs,
             Approximator::Stepper *stepper, mvg::matching::PairWiseMatchesContainer *output) override
    {
        mMatcher.run(provider, pairs, stepper, output);
    }

private:
    CudaSiftMatcher mMatcher;
};

// Putative matching of the candidates on the devices, one matcher each, and
// verification on the CPU. Throws CudaException when a device fails.
PutativeMatchResult matchPutativeCuda(const std::shared_ptr<mvg::sfm::Regions_Provider> &regionsProvider,
                                      const std::vector<std::pair<unsigned, unsigned>> &pairs,
                                      const std::vector<int> &devices, float ratio, unsigned long maxFeatures,
                                      unsigned long minMatches, const mvg::sfm::SfM_Data &sfmData,
                                      Approximator::Proxy *proxy, Approximator::Stepper *stepper)
{
    std::vector<std::unique_ptr<CudaBatchMatcher>> matchers;
    std::vector<pairs::PutativeBatchMatcher *> nodes;
    for (int device : devices) {
        matchers.push_back(std::make_unique<CudaBatchMatcher>(device, maxFeatures, ratio));
        nodes.push_back(matchers.back().get());
    }
    qDebug() << "CudaSift matching on" << devices.size() << "GPU(s), initial view limit:"
             << matchers.front()->viewBatchLimit();
    return pairs::matchPutativeBatches(
        nodes, regionsProvider, pairs, minMatches,
        [&](const mvg::matching::PairWiseMatches &candidates) {
            return filterByEssentialMatrix(sfmData, regionsProvider, candidates);
        },
        proxy, stepper);
}

} // namespace

mvg::matching::PairWiseMatches filterByEssentialMatrix(const mvg::sfm::SfM_Data &scene,
                                                       const std::shared_ptr<mvg::sfm::Regions_Provider> &regions,
                                                       const mvg::matching::PairWiseMatches &putative)
{
    if (putative.empty())
        return {};
    const mvg::robust::GeometricFilter_EMatrix_AC filter(8.0, 1024);
    return GeometricFilter(&scene, regions).run(filter, putative, 1.0, {});
}

namespace pairs {

mvg::matching::PairWiseMatches pairsToVerify(const mvg::matching::PairWiseMatches &putative, std::size_t minMatches,
                                             std::map<ViewPair, std::size_t> &putativeCounts)
{
    mvg::matching::PairWiseMatches toVerify;
    for (const auto &[pair, matches] : putative) {
        putativeCounts[pair] = matches.size();
        if (matches.size() >= minMatches)
            toVerify.emplace(pair, matches);
    }
    return toVerify;
}

std::size_t addPairsAboveThreshold(const std::map<ViewPair, std::size_t> &inlierCounts, std::size_t minMatches,
                                   std::set<ViewPair> &selection)
{
    std::size_t added = 0;
    for (const auto &[pair, count] : inlierCounts)
        if (count >= minMatches && selection.insert(pair).second)
            ++added;
    return added;
}

} // namespace pairs

AbstractPairSelector::PairList PreemptivePairSelector::getPairs(const HolmvarenImageSet *imageSet,
                                                                Approximator::Proxy *proxy) const
{
    qDebug() << "PreemptivePairSelector";
    std::vector<std::uint32_t> ids;
    for (const auto &entry : imageSet->sharedBundle()->views)
        if (imageSet->imageMetadata(entry.first)->isEnabled())
            ids.push_back(std::uint32_t(entry.first));
    std::set<pairs::ViewPair> candidates;
    for (std::size_t a = 0; a < ids.size(); ++a)
        for (std::size_t b = a + 1; b < ids.size(); ++b)
            candidates.emplace_hint(candidates.end(), ids[a], ids[b]);
    return selectPairs(imageSet, candidates, proxy);
}

AbstractPairSelector::PairList PreemptivePairSelector::getPairsFromExisting(const HolmvarenImageSet *imageSet,
                                                                            const PairList &existing,
                                                                            Approximator::Proxy *proxy) const
{
    qDebug() << "PreemptivePairSelector (from existing pairs)";
    // An unordered pair is matched once, in the orientation first given; an
    // image is never paired with itself.
    std::set<pairs::ViewPair> candidates;
    for (const auto &pair : existing) {
        const auto a = std::uint32_t(pair.first), b = std::uint32_t(pair.second);
        if (a != b && !candidates.count({b, a}))
            candidates.emplace(a, b);
    }
    return selectPairs(imageSet, candidates, proxy);
}

AbstractPairSelector::PairList PreemptivePairSelector::selectPairs(const HolmvarenImageSet *imageSet,
                                                                   const std::set<pairs::ViewPair> &candidates,
                                                                   Approximator::Proxy *proxy) const
{
    if (candidates.empty())
        return {};

    Approximator::Proxy *loadingProxy = nullptr;
    std::shared_ptr<Approximator::Stepper> stepper;
    std::shared_ptr<Approximator::Main> main;
    if (proxy) {
        proxy->keys().set(kCandidatePairsKey, qulonglong(candidates.size()));
        main = proxy->asMain(2);
        main->setPhase(0, Approximator::Fn::Constant(1.0), QString(), 0.01);
        main->setPhase(1, Approximator::Fn::Constant(1.0), QString(), 0.99);
        loadingProxy = &main->proxy(0);
        stepper = main->proxy(1).asStepper(candidates.size());
    }

    std::set<unsigned long> viewIds;
    for (const auto &pair : candidates) {
        viewIds.insert(pair.first);
        viewIds.insert(pair.second);
    }
    const std::shared_ptr<InMemorySiftRegionsProvider> provider =
        pairs::makeRegionsProvider(pairs::loadPartialRegions(
            imageSet, mFeaturesFolder ? *mFeaturesFolder : pairs::featureFolder(*imageSet), viewIds, mMaxFeatures,
            loadingProxy));

    mvg::sfm::SfM_Data scene;
    std::set<mvg::IndexT> lockedIntrinsics;
    bundleToSfmData(imageSet->directory(), *imageSet->sharedBundle(), &viewIds, scene, lockedIntrinsics, true, false,
                    false);

    std::map<pairs::ViewPair, std::size_t> putativeCounts;
    mvg::matching::PairWiseMatches geometricMatches;
    bool matched = false;
    if (!mCudaDevices.empty()) {
        // A failing device (or none at all) leaves the candidates to the CPU;
        // a stop propagates.
        try {
            const std::vector<std::pair<unsigned, unsigned>> pairList(candidates.begin(), candidates.end());
            PutativeMatchResult result = matchPutativeCuda(provider, pairList, mCudaDevices, mRatio, mMaxFeatures,
                                                           mMinMatches, scene, proxy, stepper.get());
            geometricMatches = std::move(result.geometricMatches);
            putativeCounts = std::move(result.putativeCounts);
            matched = true;
        } catch (const CudaException &error) {
            qWarning() << "GPU pair matching failed, using the CPU:" << error.what();
        }
    } else {
        qDebug() << "No GPU devices, using CPU CascadeHashingMatcher";
    }
    if (!matched) {
        mvg::matching::PairWiseMatches putative;
        {
            MatchesContainer sink(&putative);
            const CascadeHashingMatcher matcher(mRatio, 1);
            matcher.Match(provider, candidates, sink, stepper.get(), [&](unsigned long n) {
                if (stepper)
                    stepper->step(n);
            });
        }
        geometricMatches =
            filterByEssentialMatrix(scene, provider, pairs::pairsToVerify(putative, mMinMatches, putativeCounts));
    }
    qDebug() << "Number of putative pairs:" << putativeCounts.size();
    qDebug() << "Number of geometric matches:" << geometricMatches.size();

    std::map<pairs::ViewPair, std::size_t> inlierCounts;
    for (const auto &[pair, matches] : geometricMatches)
        inlierCounts[pair] = matches.size();
    std::set<pairs::ViewPair> selection;
    qDebug() << "Pairs added through threshold:" << pairs::addPairsAboveThreshold(inlierCounts, mMinMatches, selection);
    pairs::ensureRedundancyAndConnectivity(candidates, putativeCounts, selection, mTargetPairsPerView);

    return PairList(selection.begin(), selection.end());
}
