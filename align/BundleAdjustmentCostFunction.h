#pragma once

#include "camera/mvg/cameras/IntrinsicBase.h"

namespace ceres {
class CostFunction;
}

namespace mvg::sfm {

// Returns a new reprojection cost function for one observation through
// intrinsic (type codes 1 to 5 and 7), owned by the caller, or null for any
// other type. observation (2 doubles) must outlive the cost function. The
// shutter time is taken from the intrinsic's shutter model now. Residuals are
// divided by scale, and by weight unless it is exactly 0 (NaN counts as non-zero).
ceres::CostFunction *makeCostFunction(const cameras::IntrinsicBase *intrinsic, const double *observation,
                                      double scale, double weight);

} // namespace mvg::sfm
