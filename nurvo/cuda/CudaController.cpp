#include "nurvo/cuda/CudaController.h"

#include "nurvo/ControllerImpl.h"

#include <algorithm>

template <>
std::vector<std::int32_t> controllerWorkers<nurvo::cuda::NURVO_CUDA>(const nurvo::cuda::NURVOCudaOptions &options)
{
    std::vector<std::int32_t> workers;
    const auto &ids = options.deviceIds;
    for (std::size_t slot = 0; slot < ids.size(); ++slot)
        if (std::find(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(slot), ids[slot]) ==
            ids.begin() + static_cast<std::ptrdiff_t>(slot))
            workers.push_back(static_cast<std::int32_t>(slot));
    return workers;
}

template <>
bool solveElement<nurvo::cuda::NURVO_CUDA>(const ProcessingElementStruct &element,
                                           const nurvo::cuda::NURVOCudaOptions &options, AbstractProgress *)
{
    return nurvo::cuda::runGpuSolver(element, options);
}

namespace nurvo::cuda {

bool runGpuSolver(const ProcessingElementStruct &element, const NURVOCudaOptions &options)
{
    CudaWorkspaceInterface workspace(element.refView, element.srcViews);
    NURVO_CUDA solver(workspace, options);
    return solver.run();
}

} // namespace nurvo::cuda

template class Controller<nurvo::cuda::NURVO_CUDA>;
