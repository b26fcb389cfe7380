// The runtime calls behind the device buffers, and the rotation kernel.
#include "nurvo/cuda/cuda_common.h"
#include "nurvo/cuda/cuda_memory.h"

#include <cuda_runtime.h>

namespace nurvo::cuda {

namespace {
constexpr const char *kPath = "nurvo/cuda/cuda_memory";
}

// Turns every plane by 90 degrees counter-clockwise through a 32 x 32 tile:
// output (y, width - 1 - x) = input (x, y).
template <class T, int C>
__global__ void rotateKernel(DeviceImage<T, C> input, DeviceImage<T, C> output, int width, int height, int)
{
    __shared__ T shared_data[32][32];
    const int plane = blockIdx.z;
    const int x0 = blockIdx.x * 32;
    const int y0 = blockIdx.y * 32;
    const int x = x0 + threadIdx.x;
    const int y = y0 + threadIdx.y;
    // Stored so that the tile's row r holds what the output row r of the tile receives.
    shared_data[31 - threadIdx.x][threadIdx.y] = (x < width && y < height) ? input(x, y, plane) : T(0);
    __syncthreads();
    // Output tile: columns y0 .. y0 + 31, rows width - 1 - (x0 + 31) .. width - 1 - x0.
    int outX = 0;
    int outY = 0;
    rotatedPosition(x0 + 31 - static_cast<int>(threadIdx.y), y0 + static_cast<int>(threadIdx.x), width, outX,
                    outY);
    if (outX < height && outY >= 0 && outY < width)
        output(outX, outY, plane) = shared_data[threadIdx.y][threadIdx.x];
}

namespace runtime {

void *mallocPitch(std::size_t *pitch, std::size_t rowBytes, std::size_t rows)
{
    void *pointer = nullptr;
    NURVO_CUDA_CHECK(kPath, cudaMallocPitch(&pointer, pitch, rowBytes, rows));
    return pointer;
}

void freeDevice(void *pointer) noexcept
{
    const cudaError_t code = cudaFree(pointer);
    if (code != cudaSuccess)
        printCudaError(kPath, "operator()", __LINE__, code);
}

void memset2D(void *pointer, std::size_t pitch, std::size_t rowBytes, std::size_t rows)
{
    NURVO_CUDA_CHECK(kPath, cudaMemset2DAsync(pointer, pitch, 0, rowBytes, rows));
}

void copy2D(void *destination, std::size_t destinationPitch, const void *source, std::size_t sourcePitch,
            std::size_t rowBytes, std::size_t rows, bool toDevice)
{
    NURVO_CUDA_CHECK(kPath, cudaMemcpy2D(destination, destinationPitch, source, sourcePitch, rowBytes, rows,
                                         toDevice ? cudaMemcpyHostToDevice : cudaMemcpyDeviceToHost));
}

void *mallocLayeredArray(std::size_t width, std::size_t height, std::size_t layers)
{
    cudaArray_t array = nullptr;
    const cudaChannelFormatDesc channel = cudaCreateChannelDesc(32, 0, 0, 0, cudaChannelFormatKindFloat);
    NURVO_CUDA_CHECK(kPath, cudaMalloc3DArray(&array, &channel, make_cudaExtent(width, height, layers),
                                              cudaArrayLayered));
    return array;
}

void freeArray(void *array) noexcept
{
    cudaFreeArray(static_cast<cudaArray_t>(array));
}

std::uint64_t createTextureObject(void *array)
{
    cudaResourceDesc resource = {};
    resource.resType = cudaResourceTypeArray;
    resource.res.array.array = static_cast<cudaArray_t>(array);
    cudaTextureDesc description = {};
    description.addressMode[0] = cudaAddressModeBorder;
    description.addressMode[1] = cudaAddressModeBorder;
    description.addressMode[2] = cudaAddressModeBorder;
    description.borderColor[3] = 1.f;
    description.filterMode = cudaFilterModeLinear;
    description.readMode = cudaReadModeElementType;
    description.normalizedCoords = 0;
    cudaTextureObject_t texture = 0;
    NURVO_CUDA_CHECK(kPath, cudaCreateTextureObject(&texture, &resource, &description, nullptr));
    return texture;
}

void destroyTextureObject(std::uint64_t texture) noexcept
{
    const cudaError_t code = cudaDestroyTextureObject(texture);
    if (code != cudaSuccess)
        printCudaError(kPath, "operator()", __LINE__, code);
}

void clearLastError() noexcept
{
    cudaGetLastError();
}

void copyToLayer(void *array, const float *host, std::size_t layer, std::size_t width, std::size_t height)
{
    cudaMemcpy3DParms copy = {};
    copy.srcPtr = make_cudaPitchedPtr(const_cast<float *>(host), width * sizeof(float), width, height);
    copy.dstArray = static_cast<cudaArray_t>(array);
    copy.dstPos = make_cudaPos(0, 0, layer);
    copy.extent = make_cudaExtent(width, height, 1);
    copy.kind = cudaMemcpyHostToDevice;
    NURVO_CUDA_CHECK(kPath, cudaMemcpy3D(&copy));
}

template <int C>
void rotate(DeviceImage<float, C> source, DeviceImage<float, C> destination, int width, int height, int planes)
{
    const dim3 grid((width + 31) / 32, (height + 31) / 32, planes);
    rotateKernel<float, C><<<grid, dim3(32, 32, 1)>>>(source, destination, width, height, planes);
    NURVO_CUDA_CHECK(kPath, cudaGetLastError());
    NURVO_CUDA_CHECK(kPath, cudaDeviceSynchronize());
}

template void rotate<0>(DeviceImage<float, 0>, DeviceImage<float, 0>, int, int, int);
template void rotate<1>(DeviceImage<float, 1>, DeviceImage<float, 1>, int, int, int);
template void rotate<2>(DeviceImage<float, 2>, DeviceImage<float, 2>, int, int, int);
template void rotate<4>(DeviceImage<float, 4>, DeviceImage<float, 4>, int, int, int);

} // namespace runtime
} // namespace nurvo::cuda
