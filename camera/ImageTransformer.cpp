#include "camera/ImageTransformer.h"

// oneTBB before Qt: TBB declares members named emit.
#include <tbb/blocked_range2d.h>
#include <tbb/parallel_for.h>

#include "camera/BundleDepth.h"
#include "camera/CameraModel.h"
#include "camera/Pose.h"
#include "camera/mvg/image/Image.h"
#include "camera/mvg/image/Pixel.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace {

using RgbImage = mvg::image::Image<mvg::image::RGBColor>;

constexpr float kSharpness = -0.5f;

float kernel01(float s)
{
    return ((kSharpness + 2.0f) * s - (kSharpness + 3.0f)) * s * s + 1.0f;
}

float kernel12(float s)
{
    return ((kSharpness * s - 5.0f * kSharpness) * s + 8.0f * kSharpness) * s - 4.0f * kSharpness;
}

void weights(float t, float w[4])
{
    w[0] = kernel12(t + 1.0f);
    w[1] = kernel01(t);
    w[2] = kernel01(1.0f - t);
    w[3] = kernel12(2.0f - t);
}

// Separable cubic convolution (Keys, a = -0.5) over the 4 x 4 neighbours
// inside the image, renormalised; black when too little weight lies inside.
mvg::image::RGBColor sampleCubic(const RgbImage &image, float sx, float sy)
{
    const float fx = std::floor(sx);
    const float fy = std::floor(sy);
    float wx[4];
    float wy[4];
    weights(sx - fx, wx);
    weights(sy - fy, wy);
    const int x0 = static_cast<int>(fx) - 1;
    const int y0 = static_cast<int>(fy) - 1;
    float sum[3] = {0.0f, 0.0f, 0.0f};
    float total = 0.0f;
    for (int j = 0; j < 4; ++j) {
        const int y = y0 + j;
        if (y < 0 || y >= image.Height())
            continue;
        for (int i = 0; i < 4; ++i) {
            const int x = x0 + i;
            if (x < 0 || x >= image.Width())
                continue;
            const float w = wx[i] * wy[j];
            const mvg::image::RGBColor &p = image(y, x);
            sum[0] += w * p.r();
            sum[1] += w * p.g();
            sum[2] += w * p.b();
            total += w;
        }
    }
    if (total <= 0.2f)
        return mvg::image::RGBColor(0, 0, 0);
    unsigned char out[3];
    for (int c = 0; c < 3; ++c) {
        const float v = sum[c] / total;
        out[c] = v < 0.0f ? 0 : v > 255.0f ? 255 : static_cast<unsigned char>(v + 0.5f);
    }
    return mvg::image::RGBColor(out[0], out[1], out[2]);
}

tbb::blocked_range2d<int> rangeOf(int height, int width)
{
    return tbb::blocked_range2d<int>(0, height, 1, 0, width, 1);
}

} // namespace

ImageTransformer::ImageTransformer(const CameraModel &source, const CameraModel &target)
    : mSource(&source)
    , mTarget(&target)
{
    try {
        precalculatePixelMapping();
    } catch (...) {
        std::vector<MappingElement>().swap(mMapping);
        throw;
    }
}

void ImageTransformer::precalculatePixelMapping()
{
    const int width = std::max(0, mTarget->width());
    const int height = std::max(0, mTarget->height());
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (height != 0 && count / static_cast<std::size_t>(height) != static_cast<std::size_t>(width))
        throw std::bad_alloc();
    if (count != mMapping.size())
        std::vector<MappingElement>(count).swap(mMapping);
    mWidth = width;
    mHeight = height;
    if (width == 0 || height == 0)
        return;
    const CameraModel &source = *mSource;
    const CameraModel &target = *mTarget;
    tbb::parallel_for(
        rangeOf(height, width),
        [&](const tbb::blocked_range2d<int> &r) {
            for (int y = r.rows().begin(); y != r.rows().end(); ++y)
                for (int x = r.cols().begin(); x != r.cols().end(); ++x) {
                    const Eigen::Vector2d c = target.imageToCamera(Eigen::Vector2d(x, y));
                    const Eigen::Vector2d u = target.removeDistortion(c);
                    const Eigen::Vector2d s = source.cameraToImage(source.addDistortion(u));
                    mMapping[std::size_t(x) * std::size_t(height) + std::size_t(y)] = {
                        float(s.x()), float(s.y()), float(u.x()), float(u.y())};
                }
        },
        tbb::auto_partitioner());
}

template <typename Image>
Image ImageTransformer::transform(const Image &source, const Pose &sourcePose, const Pose &targetPose,
                                  const BundleDepth::DepthProvider *depthProvider, bool antiAliasing) const
{
    Image result(mWidth, mHeight, true, typename Image::Tpixel(0, 0, 0));
    // An empty target needs no samples (and would give the blur infinite sigmas).
    if (mWidth == 0 || mHeight == 0)
        return result;
    const Image *sampled = &source;
    Image blurred;
    if (antiAliasing && (mTarget->width() < mSource->width() || mTarget->height() < mSource->height()) &&
        source.Width() > 0 && source.Height() > 0) {
        const float rx = float(mSource->width()) / float(mTarget->width()) - 1.0f;
        const float ry = float(mSource->height()) / float(mTarget->height()) - 1.0f;
        double sigmaX = rx > 0.0f ? double(std::sqrt(rx) * 1.05f) : 0.0;
        const double sigmaY = ry > 0.0f ? double(std::sqrt(ry) * 1.05f) : 0.0;
        // OpenCV takes a zero sigma y from sigma x but refuses a zero sigma x
        // with an automatic kernel size: when only the height shrinks, x
        // takes y's value.
        if (sigmaX == 0.0)
            sigmaX = sigmaY;
        blurred.resize(source.Width(), source.Height(), false);
        const cv::Mat in(
            source.Height(), source.Width(), CV_8UC3, const_cast<void *>(static_cast<const void *>(source.data())));
        cv::Mat out(blurred.Height(), blurred.Width(), CV_8UC3, static_cast<void *>(blurred.data()));
        cv::GaussianBlur(in, out, cv::Size(0, 0), sigmaX, sigmaY, cv::BORDER_REPLICATE);
        sampled = &blurred;
    }
    const Pose targetToWorld = targetPose.inverse();
    const CameraModel &sourceCamera = *mSource;
    tbb::parallel_for(
        rangeOf(mHeight, mWidth),
        [&](const tbb::blocked_range2d<int> &r) {
            for (int y = r.rows().begin(); y != r.rows().end(); ++y)
                for (int x = r.cols().begin(); x != r.cols().end(); ++x) {
                    const MappingElement &m = mapping(y, x);
                    float sx = m[0];
                    float sy = m[1];
                    if (depthProvider) {
                        const double depth = depthProvider->depth(float(x), float(y));
                        const Eigen::Vector3d P = depth * Eigen::Vector3d(m[2], m[3], 1.0);
                        const Eigen::Vector2d s = sourceCamera.projectWorldPoint(sourcePose, targetToWorld(P));
                        sx = float(s.x());
                        sy = float(s.y());
                    }
                    // NaN fails both comparisons and stays black.
                    const float tx = std::trunc(sx);
                    const float ty = std::trunc(sy);
                    if (tx >= 0.0f && tx < float(sampled->Width()) && ty >= 0.0f && ty < float(sampled->Height()))
                        result(y, x) = sampleCubic(*sampled, sx, sy);
                }
        },
        tbb::auto_partitioner());
    return result;
}

template mvg::image::Image<mvg::image::RGBColor>
ImageTransformer::transform(const mvg::image::Image<mvg::image::RGBColor> &, const Pose &, const Pose &,
                            const BundleDepth::DepthProvider *, bool) const;
