#include "align/BundleAdjustmentCostFunction.h"

#include "align/BundleAdjustmentResiduals.h"

#include <ceres/autodiff_cost_function.h>

namespace mvg::sfm {

namespace {

template <class F, int... Blocks>
ceres::CostFunction *costFunction(F *functor, double weight)
{
    if (weight == 0.0)
        return new ceres::AutoDiffCostFunction<F, 2, Blocks...>(functor);
    const double factor = 1.0 / weight;
    return new ceres::AutoDiffCostFunction<WeightedCostFunction<F, 2>, 2, Blocks...>(
        new WeightedCostFunction<F, 2>(functor, {factor, factor}));
}

} // namespace

ceres::CostFunction *makeCostFunction(const cameras::IntrinsicBase *intrinsic, const double *observation,
                                      double scale, double weight)
{
    const auto &shutter = intrinsic->shutter();
    const double t = shutter ? shutter->timeAtPixel(Eigen::Vector2d(observation[0], observation[1])) : 0.0;
    switch (intrinsic->getType()) {
    case cameras::PINHOLE_CAMERA:
        return costFunction<ResidualErrorFunctor_Pinhole_Intrinsic, 3, 12, 3>(
            new ResidualErrorFunctor_Pinhole_Intrinsic(observation, scale, t), weight);
    case cameras::PINHOLE_CAMERA_RADIAL1:
        return costFunction<ResidualErrorFunctor_Pinhole_Intrinsic_Radial_K1, 4, 12, 3>(
            new ResidualErrorFunctor_Pinhole_Intrinsic_Radial_K1(observation, scale, t), weight);
    case cameras::PINHOLE_CAMERA_RADIAL3:
        return costFunction<ResidualErrorFunctor_Pinhole_Intrinsic_Radial_K3, 6, 12, 3>(
            new ResidualErrorFunctor_Pinhole_Intrinsic_Radial_K3(observation, scale, t), weight);
    case cameras::PINHOLE_CAMERA_BROWN:
        return costFunction<ResidualErrorFunctor_Pinhole_Intrinsic_Brown_T2, 8, 12, 3>(
            new ResidualErrorFunctor_Pinhole_Intrinsic_Brown_T2(observation, scale, t), weight);
    case cameras::PINHOLE_CAMERA_FISHEYE:
        return costFunction<ResidualErrorFunctor_Pinhole_Intrinsic_Fisheye, 7, 12, 3>(
            new ResidualErrorFunctor_Pinhole_Intrinsic_Fisheye(observation, scale, t), weight);
    case cameras::CAMERA_SPHERICAL:
        return costFunction<ResidualErrorFunctor_Intrinsic_Spherical, 12, 3>(
            new ResidualErrorFunctor_Intrinsic_Spherical(observation, scale, intrinsic->w(), intrinsic->h()), weight);
    default:
        return nullptr;
    }
}

} // namespace mvg::sfm
