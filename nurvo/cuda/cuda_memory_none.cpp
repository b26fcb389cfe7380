// The runtime calls of a build without CUDA: every call fails as "no device"
// with the check line, so callers take the same road as on a machine without GPU.
#include "nurvo/cuda/cuda_memory.h"

namespace nurvo::cuda::runtime {

namespace {
constexpr const char *kPath = "nurvo/cuda/cuda_memory";
}

void *mallocPitch(std::size_t *, std::size_t, std::size_t)
{
    NURVO_CUDA_CHECK(kPath, kCudaErrorNoDevice);
    return nullptr;
}

void freeDevice(void *) noexcept {}

void memset2D(void *, std::size_t, std::size_t, std::size_t)
{
    NURVO_CUDA_CHECK(kPath, kCudaErrorNoDevice);
}

void copy2D(void *, std::size_t, const void *, std::size_t, std::size_t, std::size_t, bool)
{
    NURVO_CUDA_CHECK(kPath, kCudaErrorNoDevice);
}

void *mallocLayeredArray(std::size_t, std::size_t, std::size_t)
{
    NURVO_CUDA_CHECK(kPath, kCudaErrorNoDevice);
    return nullptr;
}

void freeArray(void *) noexcept {}

std::uint64_t createTextureObject(void *)
{
    NURVO_CUDA_CHECK(kPath, kCudaErrorNoDevice);
    return 0;
}

void destroyTextureObject(std::uint64_t) noexcept {}

void clearLastError() noexcept {}

void copyToLayer(void *, const float *, std::size_t, std::size_t, std::size_t)
{
    NURVO_CUDA_CHECK(kPath, kCudaErrorNoDevice);
}

template <int C>
void rotate(DeviceImage<float, C>, DeviceImage<float, C>, int, int, int)
{
    NURVO_CUDA_CHECK(kPath, kCudaErrorNoDevice);
}

template void rotate<0>(DeviceImage<float, 0>, DeviceImage<float, 0>, int, int, int);
template void rotate<1>(DeviceImage<float, 1>, DeviceImage<float, 1>, int, int, int);
template void rotate<2>(DeviceImage<float, 2>, DeviceImage<float, 2>, int, int, int);
template void rotate<4>(DeviceImage<float, 4>, DeviceImage<float, 4>, int, int, int);

} // namespace nurvo::cuda::runtime
