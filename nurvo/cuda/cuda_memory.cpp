#include "nurvo/cuda/cuda_memory.h"

#include <vector>

namespace nurvo::cuda {

TextureArray::TextureArray(std::size_t width, std::size_t height, std::size_t layers)
    : width(width), height(height), layers(layers)
{
    void *handle = runtime::mallocLayeredArray(width, height, layers);
    try {
        array = std::shared_ptr<void>(handle, [](void *a) { runtime::freeArray(a); });
    } catch (...) {
        runtime::freeArray(handle);
        throw;
    }
}

template <class T>
TextureObjectArray<T>::TextureObjectArray(std::size_t width, std::size_t height, std::size_t layers)
    : TextureArray(width, height, layers)
{
    const std::uint64_t object = runtime::createTextureObject(array.get());
    try {
        texture = std::shared_ptr<std::uint64_t>(new std::uint64_t(object), [](std::uint64_t *holder) {
            runtime::destroyTextureObject(*holder);
            delete holder;
        });
    } catch (...) {
        runtime::destroyTextureObject(object);
        throw;
    }
}

template <class T>
void TextureObjectArray<T>::writeData(const T *host, std::size_t layer, std::size_t imageWidth,
                                      std::size_t imageHeight)
{
    // A smaller image would leave texels the kernels can still sample: zero them first.
    if (imageWidth < width || imageHeight < height) {
        const std::vector<T> zeros(width * height, T(0));
        runtime::copyToLayer(array.get(), zeros.data(), layer, width, height);
    }
    runtime::copyToLayer(array.get(), host, layer, imageWidth, imageHeight);
}

template class TextureObjectArray<float>;

} // namespace nurvo::cuda
