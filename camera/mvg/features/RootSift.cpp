#include "camera/mvg/features/RootSift.h"

#include "camera/mvg/features/SiftAnatomyKernels.h"

#include <algorithm>

namespace mvg::features {

std::array<unsigned char, 128> siftDescriptorBytes(const std::array<float, 128> &raw, bool rootSift)
{
    std::array<float, 128> values;
    anatomy::normaliseDescriptor(raw.data(), rootSift, values.data());
    std::array<unsigned char, 128> bytes;
    for (std::size_t i = 0; i < raw.size(); ++i)
        bytes[i] = static_cast<unsigned char>(std::min(values[i], 255.0f));
    return bytes;
}

} // namespace mvg::features
