#include "align/pairs/PairwisePairSelector.h"

#include "model/HolmvarenImageSet.h"

AbstractPairSelector::PairList PairwisePairSelector::getPairs(const HolmvarenImageSet *imageSet,
                                                              Approximator::Proxy * /*proxy*/) const
{
    std::vector<unsigned long> ids;
    for (const auto &entry : imageSet->bundle()->views)
        if (imageSet->imageMetadata(entry.first)->isEnabled())
            ids.push_back(entry.first);

    PairList pairs;
    const std::size_t n = ids.size();
    pairs.reserve(n < 2 ? 0 : n * (n - 1) / 2);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j)
            pairs.emplace_back(ids[i], ids[j]);
    return pairs;
}
