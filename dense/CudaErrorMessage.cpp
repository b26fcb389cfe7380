#include "dense/CudaErrorMessage.h"

#include "nurvo/cuda/CudaException.h"

#include <QCoreApplication>

QString cudaErrorMessage(int code)
{
    const auto text = [](const char *key) { return QCoreApplication::translate("HolReconstruction", key); };
    switch (code) {
    case nurvo::cuda::kCudaErrorMemoryAllocation:
        return text("error_dense_cuda_out_of_memory");
    case nurvo::cuda::kCudaErrorInsufficientDriver:
        return text("error_dense_cuda_insufficient_driver");
    case nurvo::cuda::kCudaErrorNoDevice:
        return text("error_dense_cuda_no_device");
    case nurvo::cuda::kCudaErrorLaunchOutOfResources:
        return text("error_dense_cuda_out_of_resources");
    default:
        return text("error_dense_cuda_unknown").arg(code);
    }
}
