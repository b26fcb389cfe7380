#include "nurvo/cuda/CudaWorkspaceInterface.h"

#include "camera/mvg/image/ImageIo.h"
#include "nurvo/View.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <stdexcept>

namespace nurvo::cuda {

CudaWorkspaceInterface::CudaWorkspaceInterface(const std::shared_ptr<RefView> &reference,
                                               const std::vector<std::shared_ptr<SrcView>> &sources)
    : reference(reference), sources(sources)
{
}

void CudaWorkspaceInterface::refImageSize(int &width, int &height) const
{
    width = reference->width;
    height = reference->height;
}

void CudaWorkspaceInterface::maxSrcImageSize(int &width, int &height) const
{
    width = 0;
    height = 0;
    for (const auto &source : sources) {
        width = std::max(width, source->width);
        height = std::max(height, source->height);
    }
}

void CudaWorkspaceInterface::srcImageSize(int i, int &width, int &height) const
{
    const auto &source = sources.at(static_cast<std::size_t>(i));
    width = source->width;
    height = source->height;
}

const float *CudaWorkspaceInterface::refK() const
{
    return reference->K.data();
}

const float *CudaWorkspaceInterface::srcK(int i) const
{
    return sources[i]->K.data();
}

const float *CudaWorkspaceInterface::refKinv() const
{
    return reference->Kinv.data();
}

const float *CudaWorkspaceInterface::srcKinv(int i) const
{
    return sources[i]->Kinv.data();
}

const float *CudaWorkspaceInterface::srcR(int i) const
{
    return sources[i]->R.data();
}

const float *CudaWorkspaceInterface::srcT(int i) const
{
    return sources[i]->t.data();
}

const float *CudaWorkspaceInterface::refImage() const
{
    return reference->image.data();
}

const float *CudaWorkspaceInterface::srcImage(int i) const
{
    return sources[i]->image.data();
}

float *CudaWorkspaceInterface::refNormal()
{
    auto &normal = reference->normal;
    if (normal.size() == 0)
        normal.resize(reference->image.Width(), reference->image.Height(), false);
    return normal.data()->data();
}

float *CudaWorkspaceInterface::refDepth()
{
    auto &depth = reference->depth;
    if (depth.size() == 0)
        depth.resize(reference->image.Width(), reference->image.Height(), false);
    return depth.data();
}

std::vector<unsigned char> debugImageLevels(const float *data, int width, int height)
{
    std::vector<float> values(data, data + static_cast<std::size_t>(width) * height);
    if (values.empty())
        return {};
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    const float minimum = *low, maximum = *high;
    if (maximum != minimum || std::isnan(minimum) || std::isnan(maximum)) {
        for (float &v : values) {
            const float t = (v - minimum) / (maximum - minimum);
            v = std::isnan(t) ? 1.f : std::clamp(t, 0.f, 1.f);
        }
    }
    std::vector<unsigned char> levels(values.size());
    std::transform(values.begin(), values.end(), levels.begin(), [](float v) {
        return static_cast<unsigned char>(std::lround(std::clamp(v, 0.f, 1.f) * 255.f));
    });
    return levels;
}

void CudaWorkspaceInterface::writeDebugImage(const float *data, int width, int height, const std::string &path) const
{
    if (!mvg::image::WriteImage(path, debugImageLevels(data, width, height), width, height, 1))
        std::cerr << "error writing:" << path << std::endl;
}

int CudaWorkspaceInterface::size() const
{
    return static_cast<int>(sources.size());
}

} // namespace nurvo::cuda
