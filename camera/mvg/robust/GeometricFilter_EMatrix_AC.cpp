#include "camera/mvg/robust/GeometricFilter_EMatrix_AC.h"

#include "camera/mvg/robust/EssentialEstimation.h"

namespace mvg::robust {

namespace {

const cameras::IntrinsicBase *intrinsicOf(const sfm::SfM_Data &scene, IndexT viewId)
{
    const auto view = scene.views.find(viewId);
    if (view == scene.views.end() || !view->second)
        return nullptr;
    const auto intrinsic = scene.intrinsics.find(view->second->id_intrinsic);
    if (intrinsic == scene.intrinsics.end() || !intrinsic->second || !cameras::isPinhole(intrinsic->second->getType()))
        return nullptr;
    return intrinsic->second.get();
}

} // namespace

bool GeometricFilter_EMatrix_AC::Robust_estimation(const sfm::SfM_Data &scene, const sfm::Regions_Provider &regions,
                                                   const Pair &pair, const matching::IndMatches &putative,
                                                   matching::IndMatches *inliers) const
{
    inliers->clear();
    const cameras::IntrinsicBase *camera1 = intrinsicOf(scene, pair.first);
    const cameras::IntrinsicBase *camera2 = intrinsicOf(scene, pair.second);
    const auto regions1 = regions.get(pair.first);
    const auto regions2 = regions.get(pair.second);
    if (!camera1 || !camera2 || !regions1 || !regions2)
        return false;
    const Eigen::Index n = Eigen::Index(putative.size());
    Mat2X x1(2, n), x2(2, n);
    for (Eigen::Index k = 0; k < n; ++k) {
        const matching::IndMatch &m = putative[std::size_t(k)];
        if (m.i_ >= regions1->RegionCount() || m.j_ >= regions2->RegionCount())
            return false;
        x1.col(k) = regions1->GetRegionPosition(m.i_);
        x2.col(k) = regions2->GetRegionPosition(m.j_);
    }
    const std::uint32_t seed = pair.first * 2654435761u ^ pair.second;
    RelativePoseInfo pose;
    if (!robustEssential(*camera1, *camera2, x1, x2, m_stIteration, m_dPrecision, seed, &pose, false))
        return false;
    for (std::uint32_t index : pose.inliers)
        inliers->push_back(putative[index]);
    return true;
}

} // namespace mvg::robust
