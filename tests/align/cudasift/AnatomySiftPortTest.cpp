// The GPU extractor's pipeline, stage by stage on the host: the same
// per-pixel and per-keypoint functions, the same order of sums, the extrema
// in scan order and the conversion to regions. It must give the CPU
// describer's regions bit for bit, so the device kernels that run these
// stages compute the describer's features.
#include "align/cudasift/AnatomySiftFeatures.h"

#include "camera/mvg/features/SIFT_Anatomy_Image_describer.h"
#include "camera/mvg/features/ScalarRegions.h"
#include "camera/mvg/features/SiftAnatomyDetect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace anatomy = mvg::features::anatomy;
using mvg::features::SIFT_Anatomy_Image_describer;
using mvg::features::SIFT_Regions;

namespace {

using Plane = std::vector<float>;

// BlurRowsKernel and BlurColumnsKernel, pixel by pixel.
Plane blur(const Plane &in, int w, int h, float sigma)
{
    std::vector<float> taps;
    const int radius = anatomy::gaussianTaps(sigma, taps);
    Plane rows(in.size()), out(in.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float sum = 0.0f;
            for (int k = 0; k <= 2 * radius; ++k)
                sum += taps[k] * in[std::size_t(y) * w + std::clamp(x + k - radius, 0, w - 1)];
            rows[std::size_t(y) * w + x] = sum;
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float sum = 0.0f;
            for (int k = -radius; k <= radius; ++k)
                sum += taps[k + radius] * rows[std::size_t(std::clamp(y + k, 0, h - 1)) * w + x];
            out[std::size_t(y) * w + x] = sum;
        }
    return out;
}

cudasift::GpuSiftFeatures runStages(const mvg::image::Image<unsigned char> &image, float downsampling,
                                    float peakThreshold)
{
    const int scales = 3;
    cudasift::GpuSiftFeatures result;
    int w = 0, h = 0;
    cudasift::seedImageSize(image.Width(), image.Height(), downsampling, w, h);
    const int octaves = anatomy::octaveCount(w, h, 6);
    const float factor = std::exp2(downsampling);
    Plane seed(std::size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            seed[std::size_t(y) * w + x] =
                downsampling != 0.0f ? anatomy::seedSample(image.data(), image.Width(), image.Height(), factor, x, y)
                                     : float(image(y, x)) / 255.0f;
    std::vector<Plane> levels(scales + 3);
    levels[0] = blur(seed, w, h, anatomy::seedBlur(factor));
    int previousWidth = w;
    for (int o = 0; o < octaves; ++o) {
        if (o > 0) {
            // SubsampleKernel: every other pixel of the previous octave's level `scales`.
            Plane base(std::size_t(w) * h);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    base[std::size_t(y) * w + x] = levels[scales][std::size_t(2 * y) * previousWidth + 2 * x];
            levels[0] = std::move(base);
        }
        for (int s = 1; s < scales + 3; ++s)
            levels[s] = blur(levels[s - 1], w, h, anatomy::levelIncrement(s, scales));
        const std::size_t plane = std::size_t(w) * h;
        Plane dog((scales + 2) * plane);
        for (int s = 0; s < scales + 2; ++s)
            for (std::size_t i = 0; i < plane; ++i)
                dog[s * plane + i] = levels[s + 1][i] - levels[s][i];
        const anatomy::DogStack stack{dog.data(), w, h, w, (long long)plane};
        const float delta = factor * float(1 << o);
        for (int s = 1; s <= scales; ++s)
            for (int y = 1; y < h - 1; ++y)
                for (int x = 1; x < w - 1; ++x) {
                    anatomy::Extremum e;
                    if (!anatomy::isCandidate(stack, s, x, y, peakThreshold / scales) ||
                        !anatomy::refine(stack, s, x, y, scales, peakThreshold / scales, 10.0f, e) ||
                        !anatomy::insideBy(w, h, e.x, e.y, anatomy::kBorder))
                        continue;
                    const anatomy::PlaneView g{levels[anatomy::describedLevel(e.scale, scales)].data(), w, h, w};
                    const float sigma = anatomy::keypointSigma(e.scale, scales);
                    float thetas[anatomy::kOriBins];
                    const int count = anatomy::orientations(g, e.x, e.y, sigma, thetas);
                    if (count == 0)
                        continue;
                    cudasift::GpuSiftFeature f;
                    f.x = e.x * delta;
                    f.y = e.y * delta;
                    f.sigma = sigma * delta;
                    f.orientationCount = count;
                    f.firstOrientation = int(result.orientations.size());
                    for (int t = 0; t < count; ++t) {
                        result.orientations.push_back(thetas[t]);
                        float raw[128], values[128];
                        anatomy::describe(g, e.x, e.y, sigma, thetas[t], raw);
                        anatomy::normaliseDescriptor(raw, true, values);
                        result.descriptors.insert(result.descriptors.end(), values, values + 128);
                    }
                    result.features.push_back(f);
                }
        if (std::min(w, h) / 2 < anatomy::kMinOctaveSide)
            break;
        previousWidth = w;
        w /= 2;
        h /= 2;
    }
    return result;
}

} // namespace

TEST(AnatomySiftPort, StagesGiveTheDescribersRegions)
{
    mvg::image::Image<unsigned char> image(150, 110, true, 0);
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x)
            image(y, x) = static_cast<unsigned char>(127 + 60 * std::sin(x * 0.21) * std::cos(y * 0.17 + x * 0.05) +
                                                     60 * std::cos(0.011 * (x - 70) * (y - 40)));
    struct Row
    {
        const char *name;
        int firstOctave;
        float downsampling;
        float peak;
    };
    for (const Row &row : {Row{"normal", 0, 0.0f, 0.04f}, Row{"high", 0, 0.0f, 0.01f},
                           Row{"extreme: enlarged by 2", -1, -1.0f, 0.01f}, Row{"shrunk by 2", 1, 1.0f, 0.01f}}) {
        SCOPED_TRACE(row.name);
        SIFT_Anatomy_Image_describer::Params params;
        params.first_octave = row.firstOctave;
        params.peak_threshold = row.peak;
        const auto expected = SIFT_Anatomy_Image_describer(params).Describe(image);
        const auto &cpu = static_cast<const SIFT_Regions &>(*expected);
        const auto ported = cudasift::regionsFromGpuFeatures(runStages(image, row.downsampling, row.peak));
        const auto &gpu = static_cast<const SIFT_Regions &>(*ported);
        ASSERT_GT(cpu.RegionCount(), 10u);
        EXPECT_EQ(gpu.Features(), cpu.Features());
        EXPECT_EQ(gpu.Descriptors(), cpu.Descriptors());
    }
}
