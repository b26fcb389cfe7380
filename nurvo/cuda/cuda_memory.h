#pragma once

#include "nurvo/cuda/CudaException.h"
#include "nurvo/HostDevice.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>

// Device buffers of the GPU code: pitched planes, interleaved planes and the
// layered source texture. Every runtime call is checked (CudaException.h);
// memory is released by the deleters of the shared handles, which never throw.
namespace nurvo::cuda {

// 64-bit state of the 48-bit linear congruential generator.
using randStateLCG = std::uint64_t;

// Byte offset of element (x, y) of plane c when planes of height rows are stacked vertically.
constexpr std::size_t pitchedOffset(std::size_t x, std::size_t y, std::size_t c, std::size_t height,
                                    std::size_t pitch, std::size_t elementSize)
{
    return (c * height + y) * pitch + x * elementSize;
}

// Byte offset of element c of pixel (x, y) when a row holds channels elements per pixel.
constexpr std::size_t interleavedOffset(std::size_t x, std::size_t y, std::size_t c, std::size_t channels,
                                        std::size_t pitch, std::size_t elementSize)
{
    return y * pitch + (x * channels + c) * elementSize;
}

// Distance in bytes between host rows: the host pitch, or packed rows when it is 0.
constexpr std::size_t hostRowStride(std::size_t hostPitch, std::size_t rowBytes)
{
    return hostPitch == 0 ? rowBytes : hostPitch;
}

// Kernel-side view of a PitchMemory: planes stacked vertically, height rows each.
template <class T, int Channels>
struct DeviceImage
{
    T *data = nullptr;
    int pitch = 0;
    int height = 0;

    NURVO_HD T &operator()(int x, int y, int c = 0) const
    {
        return *(reinterpret_cast<T *>(reinterpret_cast<char *>(data) +
                                       (static_cast<std::size_t>(c) * height + y) * static_cast<std::size_t>(pitch)) +
                 x);
    }
};

// Kernel-side view of an InterleavedPitchMemory: Channels consecutive elements per pixel.
template <class T, int Channels>
struct InterleavedDeviceImage
{
    T *data = nullptr;
    int pitch = 0;
    int height = 0;

    NURVO_HD T &operator()(int x, int y, int c) const
    {
        return *(reinterpret_cast<T *>(reinterpret_cast<char *>(data) + static_cast<std::size_t>(y) * pitch) +
                 x * Channels + c);
    }
};

// The runtime calls behind the buffers (checked; no device in a build without CUDA).
namespace runtime {
void *mallocPitch(std::size_t *pitch, std::size_t rowBytes, std::size_t rows);
void freeDevice(void *pointer) noexcept;
void memset2D(void *pointer, std::size_t pitch, std::size_t rowBytes, std::size_t rows);
void copy2D(void *destination, std::size_t destinationPitch, const void *source, std::size_t sourcePitch,
            std::size_t rowBytes, std::size_t rows, bool toDevice);
void *mallocLayeredArray(std::size_t width, std::size_t height, std::size_t layers);
void freeArray(void *array) noexcept;
std::uint64_t createTextureObject(void *array);
void destroyTextureObject(std::uint64_t texture) noexcept;
void copyToLayer(void *array, const float *host, std::size_t layer, std::size_t width, std::size_t height);
// Resets the runtime's last error (result ignored).
void clearLastError() noexcept;
// Launches rotateKernel<float, C>: destination (y, width - 1 - x) = source (x, y) in every plane.
template <int C>
void rotate(DeviceImage<float, C> source, DeviceImage<float, C> destination, int width, int height, int planes);
} // namespace runtime

// Wraps a fresh device allocation in a shared handle; if the handle cannot be
// made, the memory goes back through the same deleter and the error propagates.
template <class T>
std::shared_ptr<T> ownDevicePointer(void *pointer)
{
    try {
        return std::shared_ptr<T>(static_cast<T *>(pointer), [](T *p) { runtime::freeDevice(p); });
    } catch (...) {
        runtime::freeDevice(pointer);
        throw;
    }
}

// Channels planes (chosen at run time when 0) of width x height elements in one
// pitched allocation of channels x height rows.
template <class T, int Channels>
class PitchMemory
{
public:
    PitchMemory(std::size_t width, std::size_t height) : width(width), height(height), channels(Channels)
    {
        static_assert(Channels != 0, "PitchMemory<T, 0> takes its plane count");
    }
    PitchMemory(std::size_t width, std::size_t height, std::size_t planes, bool allocate)
        : width(width), height(height), channels(planes)
    {
        static_assert(Channels == 0, "only PitchMemory<T, 0> takes a plane count");
        if (planes == 0)
            throw std::runtime_error("Invalid number of channels");
        if (allocate)
            initializeMemory(false);
    }
    virtual ~PitchMemory() = default;

    std::size_t rowBytes() const { return width * sizeof(T); }
    std::size_t rows() const { return channels * height; }

    // Allocates (replacing any previous memory once the new one exists); fill sets every element to 0.
    void initializeMemory(bool fill)
    {
        std::size_t newPitch = 0;
        void *pointer = runtime::mallocPitch(&newPitch, rowBytes(), rows());
        data = ownDevicePointer<T>(pointer);
        pitch = newPitch;
        if (fill)
            fillMemory();
    }
    // Zeroes the elements of every row (asynchronously, on the default stream).
    void fillMemory() { runtime::memset2D(data.get(), pitch, rowBytes(), rows()); }
    void writeData(const T *host, std::size_t hostPitch = 0)
    {
        runtime::copy2D(data.get(), pitch, host, hostRowStride(hostPitch, rowBytes()), rowBytes(), rows(), true);
    }
    void readData(T *host, std::size_t hostPitch = 0) const
    {
        runtime::copy2D(host, hostRowStride(hostPitch, rowBytes()), data.get(), pitch, rowBytes(), rows(), false);
    }
    // Turns every plane by 90 degrees into destination (height x width, same planes, allocated by the caller).
    void rotate(PitchMemory &destination) const
    {
        runtime::rotate<Channels>(deviceImage(), destination.deviceImage(), static_cast<int>(width),
                                  static_cast<int>(height), static_cast<int>(channels));
    }
    DeviceImage<T, Channels> deviceImage() const
    {
        return {data.get(), static_cast<int>(pitch), static_cast<int>(height)};
    }

    std::size_t width;
    std::size_t height;
    std::size_t pitch = 0;
    std::size_t channels;
    std::shared_ptr<T> data;
};

// Channels elements per pixel, interleaved in height rows.
template <class T, int Channels>
class InterleavedPitchMemory
{
public:
    InterleavedPitchMemory(std::size_t width, std::size_t height) : width(width), height(height) {}

    std::size_t rowBytes() const { return width * Channels * sizeof(T); }

    void initializeMemory()
    {
        std::size_t newPitch = 0;
        void *pointer = runtime::mallocPitch(&newPitch, rowBytes(), height);
        data = ownDevicePointer<T>(pointer);
        pitch = newPitch;
    }
    void writeData(const T *host) { runtime::copy2D(data.get(), pitch, host, rowBytes(), rowBytes(), height, true); }
    void readData(T *host) const { runtime::copy2D(host, rowBytes(), data.get(), pitch, rowBytes(), height, false); }
    InterleavedDeviceImage<T, Channels> deviceImage() const { return {data.get(), static_cast<int>(pitch), 0}; }

    std::size_t width;
    std::size_t height;
    std::size_t pitch = 0;
    std::size_t channels = Channels;
    std::shared_ptr<T> data;
};

// A layered 2-D CUDA array of one float channel.
class TextureArray
{
public:
    TextureArray(std::size_t width, std::size_t height, std::size_t layers);

    std::size_t width;
    std::size_t height;
    std::size_t layers;
    std::shared_ptr<void> array;
};

// The layered array with a texture object over it: border addressing (0
// outside), linear filtering, unnormalised coordinates.
template <class T>
class TextureObjectArray : public TextureArray
{
public:
    TextureObjectArray(std::size_t width, std::size_t height, std::size_t layers);

    // Clears the layer, then copies a packed width x height image to its top-left corner.
    void writeData(const T *host, std::size_t layer, std::size_t imageWidth, std::size_t imageHeight);
    std::uint64_t textureObject() const { return *texture; }

    std::shared_ptr<std::uint64_t> texture;
};

extern template class TextureObjectArray<float>;

} // namespace nurvo::cuda
