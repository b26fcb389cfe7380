#pragma once

#include "camera/mvg/Types.h"
#include "camera/mvg/features/SIOPointFeature.h"

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace mvg::sfm {

using PointFeatures = std::vector<features::SIOPointFeature>;

// The keypoints of a set of views, by view id (position, scale and orientation of each
// feature; a match's feature index is a position in its view's list). Filled once, then read
// from any number of threads without locks.
struct Features_Provider
{
    std::map<IndexT, PointFeatures> feats_per_view;

    virtual ~Features_Provider() = default;

    // Returns the keypoints of a view; an absent view raises std::out_of_range ("map::at").
    const PointFeatures &getFeatures(IndexT viewId) const { return feats_per_view.at(viewId); }

    // Returns one keypoint of a view; an absent view raises std::out_of_range ("map::at"), and so
    // does an index beyond the view's keypoints ("view V: feature index I is beyond its N features").
    const features::SIOPointFeature &getFeature(IndexT viewId, IndexT index) const
    {
        const PointFeatures &list = getFeatures(viewId);
        if (index >= list.size())
            throw std::out_of_range("view " + std::to_string(viewId) + ": feature index " + std::to_string(index) +
                                    " is beyond its " + std::to_string(list.size()) + " features");
        return list[index];
    }
};

} // namespace mvg::sfm
