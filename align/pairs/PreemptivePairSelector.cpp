#include "align/pairs/PreemptivePairSelector.h"

#include "align/CascadeHashingMatcher.h"
#include "align/GeometricFilter.h"
#include "align/pairs/PartialRegions.h"
#include "camera/BundleToSfmData.h"
#include "camera/mvg/robust/GeometricFilter_EMatrix_AC.h"
#include "core/Approximator.h"
#include "model/HolmvarenImageSet.h"

#include <QDebug>

namespace {

// Progress key holding the number of candidate pairs.
constexpr int kCandidatePairsKey = 6;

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
        pairs::makeRegionsProvider(pairs::loadPartialRegions(imageSet, viewIds, mMaxFeatures, loadingProxy));

    mvg::sfm::SfM_Data scene;
    std::set<mvg::IndexT> lockedIntrinsics;
    bundleToSfmData(imageSet->directory(), *imageSet->sharedBundle(), &viewIds, scene, lockedIntrinsics, true, false,
                    false);

    // GPU putative matching plugs in here; until it exists every run takes the CPU road.
    if (!mCudaDevices.empty())
        qDebug() << "GPU pair matching is not available, using the CPU";
    else
        qDebug() << "No GPU devices, using CPU CascadeHashingMatcher";
    mvg::matching::PairWiseMatches putative;
    {
        MatchesContainer sink(&putative);
        const CascadeHashingMatcher matcher(mRatio, 1);
        matcher.Match(provider, candidates, sink, stepper.get(), [&](unsigned long n) {
            if (stepper)
                stepper->step(n);
        });
    }
    std::map<pairs::ViewPair, std::size_t> putativeCounts;
    const mvg::matching::PairWiseMatches geometricMatches =
        filterByEssentialMatrix(scene, provider, pairs::pairsToVerify(putative, mMinMatches, putativeCounts));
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
