#pragma once

#include "camera/mvg/matching/IndMatch.h"
#include "camera/mvg/sfm/Regions_Provider.h"
#include "camera/mvg/sfm/SfM_Data.h"

#include <cstddef>
#include <functional>
#include <memory>

// Geometric verification of putative matches, pair by pair in parallel
// (oneTBB). The scene and the provider must outlive the filter.
class GeometricFilter
{
public:
    GeometricFilter(const mvg::sfm::SfM_Data *scene, std::shared_ptr<mvg::sfm::Regions_Provider> regions)
        : mScene(scene), mRegions(std::move(regions))
    {
    }

    // Returns the inliers of every pair whose estimation succeeds (others get
    // no entry). Functor offers Robust_estimation(scene, regions, pair,
    // putative, &inliers) and is copied per pair. progress (may be empty) is
    // called with 1 after each pair, serialised. The double is not read.
    template <typename Functor>
    mvg::matching::PairWiseMatches run(const Functor &functor, const mvg::matching::PairWiseMatches &putative,
                                       double, const std::function<void(std::size_t)> &progress) const
    {
        return runPairs(putative, progress,
                        [&](const mvg::Pair &pair, const mvg::matching::IndMatches &matches,
                            mvg::matching::IndMatches *inliers) {
                            const Functor copy = functor;
                            return copy.Robust_estimation(*mScene, *mRegions, pair, matches, inliers);
                        });
    }

private:
    using PairEstimation = std::function<bool(const mvg::Pair &, const mvg::matching::IndMatches &,
                                              mvg::matching::IndMatches *)>;
    static mvg::matching::PairWiseMatches runPairs(const mvg::matching::PairWiseMatches &putative,
                                                   const std::function<void(std::size_t)> &progress,
                                                   const PairEstimation &estimate);

    const mvg::sfm::SfM_Data *mScene;
    std::shared_ptr<mvg::sfm::Regions_Provider> mRegions;
};
