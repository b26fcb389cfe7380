#include "align/pairs/TelemetryPairSelector.h"

#include "align/pairs/FrustumDepth.h"
#include "align/pairs/ViewFrustum.h"
#include "camera/Pinhole.h"
#include "core/Approximator.h"
#include "model/HolmvarenImageSet.h"

#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_sort.h>

#include <algorithm>
#include <optional>

namespace {

// The pyramid of one view, or an invalid record when the view lacks a prior,
// a pinhole prior camera or a usable geometry. Sets origin from the first
// finite camera centre.
pairs::ViewFrustum frustumOf(const Bundle &bundle, const Bundle::View &view, double flyHeight,
                             std::optional<Eigen::Vector3d> &origin)
{
    pairs::ViewFrustum frustum;
    frustum.viewId = view.id_view;
    const auto prior = bundle.poses_prior.find(view.id_pose);
    const auto intrinsic = bundle.intrinsics_prior.find(view.id_intrinsic);
    if (prior == bundle.poses_prior.end() || intrinsic == bundle.intrinsics_prior.end())
        return frustum;
    const auto *pinhole = dynamic_cast<const Pinhole *>(intrinsic->second.camera.get());
    if (!pinhole)
        return frustum;

    const Eigen::Vector3d centre = prior->second.cameraCenter();
    if (!origin && centre.allFinite())
        origin = centre;
    const Eigen::Matrix3d R = prior->second.cameraRotation();
    const double downwardCosine = (R.transpose() * Eigen::Vector3d::UnitZ()).dot(-Eigen::Vector3d::UnitZ());
    const double depth = pairs::frustumBaseDepth(prior->second.height_above_ground_level,
                                                 prior->second.target_distance, downwardCosine, flyHeight);
    const QSize size = intrinsic->second.image_size;
    const pairs::FrustumCamera camera{size.width(), size.height(), pinhole->focalLength(),
                                      pinhole->principalPointX(), pinhole->principalPointY()};
    pairs::buildViewFrustum(frustum, centre - origin.value_or(Eigen::Vector3d::Zero()), R, camera, depth);
    return frustum;
}

} // namespace

AbstractPairSelector::PairList TelemetryPairSelector::getPairs(const HolmvarenImageSet *imageSet,
                                                               Approximator::Proxy *proxy) const
{
    return select(imageSet, proxy).pairs;
}

TelemetryPairSelector::Selection TelemetryPairSelector::select(const HolmvarenImageSet *imageSet,
                                                               Approximator::Proxy *proxy) const
{
    const Bundle &bundle = *imageSet->bundle();
    std::vector<pairs::ViewFrustum> frusta;
    frusta.reserve(bundle.views.size());
    std::optional<Eigen::Vector3d> origin;
    Selection selection;
    for (const auto &[id, view] : bundle.views) {
        if (proxy)
            proxy->checkPoint();
        if (!imageSet->imageMetadata(id)->isEnabled())
            continue;
        frusta.push_back(frustumOf(bundle, view, mFlyHeight, origin));
        if (!frusta.back().valid)
            selection.withoutPyramid.push_back(frusta.back().viewId);
    }

    tbb::enumerable_thread_specific<PairList> found;
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, frusta.size(), 1),
        [&](const tbb::blocked_range<std::size_t> &range) {
            PairList &local = found.local();
            for (std::size_t i = range.begin(); i != range.end(); ++i)
                for (std::size_t j = i + 1; j < frusta.size(); ++j)
                    if (pairs::frustaIntersect(frusta[i], frusta[j]))
                        local.emplace_back(frusta[i].viewId, frusta[j].viewId);
        },
        tbb::auto_partitioner());

    std::size_t total = 0;
    for (const PairList &local : found)
        total += local.size();
    selection.pairs.reserve(total);
    for (const PairList &local : found)
        selection.pairs.insert(selection.pairs.end(), local.begin(), local.end());
    // A total order on distinct pairs: the same list whatever thread found which pair.
    tbb::parallel_sort(selection.pairs.begin(), selection.pairs.end());

    if (proxy)
        proxy->finish();
    return selection;
}
