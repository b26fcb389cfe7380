#pragma once

#include "nurvo/NURVOOptions.h"
#include "nurvo/cuda/cuda_common.h"

namespace nurvo::cuda {

// The kernels' constants from the options, in single precision except the
// visibility normalisation: 1 / (sqrt(pi/2) n erf(1.4142135 / n)) with erf in
// single precision and the product and reciprocal in double.
ModelParameters gpuModelParameters(const NURVOOptions &options);

} // namespace nurvo::cuda
