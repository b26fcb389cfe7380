#pragma once

#include <utility>
#include <vector>

class HolmvarenImageSet;
namespace Approximator {
class Proxy;
}

// Chooses the image pairs whose features the alignment matches. A pair list
// holds two view ids per element, never an image with itself and never the
// same unordered pair twice; only enabled images take part. getPairs does
// not change the selector, so one selector can serve several runs.
class AbstractPairSelector
{
public:
    using PairList = std::vector<std::pair<unsigned long, unsigned long>>;

    virtual ~AbstractPairSelector() = default;
    // proxy may be null. An image of the bundle without a record in the image
    // set throws std::out_of_range.
    virtual PairList getPairs(const HolmvarenImageSet *imageSet, Approximator::Proxy *proxy) const = 0;
};
