#include "dense/DenseReconstructionOptionsNURVO.h"

#include "core/CudaDevices.h"

#include <unistd.h>

#include <stdexcept>

DenseReconstructionOptionsNURVO::DenseReconstructionOptionsNURVO(std::int32_t level)
    : DenseReconstructionOptions(level), devices(SysUtils::cudaDeviceIndices()),
      hostMemoryBudget(defaultHostMemoryBudget())
{
}

DenseReconstructionOptionsNURVO::~DenseReconstructionOptionsNURVO() = default;

float DenseReconstructionOptionsNURVO::levelScale() const
{
    static const float scales[] = {0.f, 0.5f, 1.f, 1.5f, 2.f, 4.f};
    const auto index = static_cast<std::uint32_t>(level);
    if (index >= sizeof(scales) / sizeof(scales[0]))
        throw std::runtime_error("Unknown dense reconstruction level");
    return scales[index];
}

std::uint64_t defaultHostMemoryBudget()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return std::uint64_t(1) << 30;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize) / 4;
}
