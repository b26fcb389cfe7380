#pragma once

#include "align/pairs/AbstractPairSelector.h"

// Every pair of enabled images, sorted by first id, then second id, with
// first < second. Reports no progress.
class PairwisePairSelector : public AbstractPairSelector
{
public:
    PairList getPairs(const HolmvarenImageSet *imageSet, Approximator::Proxy *proxy) const override;
};
