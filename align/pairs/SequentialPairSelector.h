#pragma once

#include "align/pairs/AbstractPairSelector.h"

// Pairs each enabled image with its next neighbours() images in capture
// order within its camera (intrinsic), and every image with every image of
// the cameras with a larger intrinsic id. Capture order: the original time
// when valid, else the change time; timed images first, ties and untimed
// images by natural path order, then by view id, so the result does not
// depend on the run. The list keeps its generation order (not sorted); the
// first id of a pair is the earlier image or the one of the smaller intrinsic.
class SequentialPairSelector : public AbstractPairSelector
{
public:
    PairList getPairs(const HolmvarenImageSet *imageSet, Approximator::Proxy *proxy) const override;

    unsigned long neighbours() const { return mNeighbours; }
    void setNeighbours(unsigned long neighbours) { mNeighbours = neighbours; }

private:
    unsigned long mNeighbours = 10;
};
