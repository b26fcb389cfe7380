#pragma once

#include "nurvo/Controller.h"
#include "nurvo/cuda/NURVO_CUDA.h"

// The GPU controller: one worker per distinct device of deviceIds (the slot of
// its first entry), each running NURVO_CUDA over the element's views.
template <>
std::vector<std::int32_t> controllerWorkers<nurvo::cuda::NURVO_CUDA>(const nurvo::cuda::NURVOCudaOptions &options);

template <>
bool solveElement<nurvo::cuda::NURVO_CUDA>(const ProcessingElementStruct &element,
                                           const nurvo::cuda::NURVOCudaOptions &options, AbstractProgress *progress);

namespace nurvo::cuda {
// Solves one element on the GPU: the workspace interface over its views, one solver, one run.
bool runGpuSolver(const ProcessingElementStruct &element, const NURVOCudaOptions &options);
} // namespace nurvo::cuda

extern template class Controller<nurvo::cuda::NURVO_CUDA>;
