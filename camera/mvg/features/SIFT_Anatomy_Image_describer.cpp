#include "camera/mvg/features/SIFT_Anatomy_Image_describer.h"

#include "camera/mvg/features/RootSift.h"
#include "camera/mvg/features/ScalarRegions.h"
#include "camera/mvg/features/SiftAnatomyDetect.h"

#include <Eigen/Core>

#include <algorithm>
#include <cmath>
#include <typeinfo>
#include <utility>

namespace mvg::features {

namespace {

using Plane = image::Image<float>;

using anatomy::kBorder;

// Separable Gaussian blur with clamped borders into out, which must not be
// in; rows holds the horizontal pass. Both keep their memory when their size
// does not change: fresh planes of a large photograph cost page faults and
// zero fills that take as long as the blur itself.
void gaussianBlur(const Plane &in, float sigma, Plane &rows, Plane &out)
{
    std::vector<float> kernel;
    const int radius = anatomy::gaussianTaps(sigma, kernel);

    const int w = in.Width();
    const int h = in.Height();
    rows.resize(w, h, false);
    std::vector<float> padded(w + 2 * radius);
    for (int y = 0; y < h; ++y) {
        const float *src = in.data() + std::size_t(y) * w;
        for (int i = 0; i < w + 2 * radius; ++i)
            padded[i] = src[std::clamp(i - radius, 0, w - 1)];
        // Tap by tap over the whole row (the loops vectorise), each pixel
        // summing its taps in the same order as a sum started at zero.
        float *dst = rows.data() + std::size_t(y) * w;
        for (int x = 0; x < w; ++x)
            dst[x] = kernel[0] * padded[x];
        for (int k = 1; k <= 2 * radius; ++k) {
            const float *p = padded.data() + k;
            const float weight = kernel[k];
            for (int x = 0; x < w; ++x)
                dst[x] += weight * p[x];
        }
    }
    out.resize(w, h, false);
    for (int y = 0; y < h; ++y) {
        float *dst = out.data() + std::size_t(y) * w;
        // The first tap starts the sum: the same value as adding it to zero.
        const float *first = rows.data() + std::size_t(std::clamp(y - radius, 0, h - 1)) * w;
        for (int x = 0; x < w; ++x)
            dst[x] = kernel[0] * first[x];
        for (int k = -radius + 1; k <= radius; ++k) {
            const float *src = rows.data() + std::size_t(std::clamp(y + k, 0, h - 1)) * w;
            const float weight = kernel[k + radius];
            for (int x = 0; x < w; ++x)
                dst[x] += weight * src[x];
        }
    }
}

// Doubles the sampling rate by bilinear interpolation (pixel i sits at i / 2).
Plane upsample(const Plane &in)
{
    const int w = in.Width();
    const int h = in.Height();
    Plane out(2 * w, 2 * h, false);
    for (int y = 0; y < 2 * h; ++y) {
        const float fy = 0.5f * y;
        const int y0 = std::min(int(fy), h - 1);
        const int y1 = std::min(y0 + 1, h - 1);
        const float ay = fy - y0;
        for (int x = 0; x < 2 * w; ++x) {
            const float fx = 0.5f * x;
            const int x0 = std::min(int(fx), w - 1);
            const int x1 = std::min(x0 + 1, w - 1);
            const float ax = fx - x0;
            out(y, x) = (1 - ay) * ((1 - ax) * in(y0, x0) + ax * in(y0, x1)) +
                        ay * ((1 - ax) * in(y1, x0) + ax * in(y1, x1));
        }
    }
    return out;
}

// Keeps every other pixel (pixel i sits at 2 i).
Plane subsample(const Plane &in)
{
    Plane out(in.Width() / 2, in.Height() / 2, false);
    for (int y = 0; y < out.Height(); ++y)
        for (int x = 0; x < out.Width(); ++x)
            out(y, x) = in(2 * y, 2 * x);
    return out;
}

struct Octave
{
    std::vector<Plane> gauss; // num_scales + 3 images
    Eigen::VectorXf dog;      // num_scales + 2 difference images, one after the other
    float delta = 1.0f;       // input pixels per octave pixel

    anatomy::DogStack dogStack() const
    {
        const int w = gauss[0].Width(), h = gauss[0].Height();
        return {dog.data(), w, h, w, (long long)w * h};
    }
};

anatomy::PlaneView viewOf(const Plane &g) { return {g.data(), g.Width(), g.Height(), g.Width()}; }

} // namespace

void SIFT_Anatomy_Image_describer::Filter::apply(std::vector<Keypoint> &) const {}

SIFT_Anatomy_Image_describer::SIFT_Anatomy_Image_describer() : mParams() {}

SIFT_Anatomy_Image_describer::SIFT_Anatomy_Image_describer(const Params &params) : mParams(params) {}

bool SIFT_Anatomy_Image_describer::Set_configuration_preset(EDESCRIBER_PRESET preset)
{
    switch (preset) {
    case NORMAL_PRESET:
        mParams.peak_threshold = 0.04f;
        mParams.first_octave = 0;
        return true;
    case HIGH_PRESET:
        mParams.peak_threshold = 0.01f;
        mParams.first_octave = 0;
        return true;
    case ULTRA_PRESET:
        mParams.peak_threshold = 0.01f;
        mParams.first_octave = -1;
        return true;
    }
    return false;
}

std::vector<SIFT_Anatomy_Image_describer::Keypoint>
SIFT_Anatomy_Image_describer::detect(const image::Image<unsigned char> &image,
                                     const image::Image<unsigned char> *mask) const
{
    std::vector<Keypoint> keypoints;
    const int scales = std::max(1, mParams.num_scales);
    Plane seed = image.cast<float>() / 255.0f;
    float delta = 1.0f;
    for (int o = 0; o > mParams.first_octave; --o) {
        seed = upsample(seed);
        delta *= 0.5f;
    }
    for (int o = 0; o < mParams.first_octave; ++o) {
        seed = subsample(seed);
        delta *= 2.0f;
    }
    const int octaves = anatomy::octaveCount(seed.Width(), seed.Height(), mParams.num_octaves);
    if (octaves == 0)
        return keypoints;
    // Scale 0 of every octave has the blur kSigmaMin in its own pixels, so an
    // upsampled first octave starts at half the blur of the input's pixels.
    Plane rows;
    {
        Plane blurred;
        gaussianBlur(seed, anatomy::seedBlur(delta), rows, blurred);
        seed = std::move(blurred);
    }
    const float threshold = mParams.peak_threshold / scales;

    Octave octave;
    for (int o = 0; o < octaves; ++o) {
        octave.gauss.resize(scales + 3);
        octave.gauss[0] = o == 0 ? std::move(seed) : subsample(octave.gauss[scales]);
        octave.delta = delta * float(1 << o);
        for (int s = 1; s < scales + 3; ++s)
            gaussianBlur(octave.gauss[s - 1], anatomy::levelIncrement(s, scales), rows, octave.gauss[s]);
        const std::size_t planeSize = octave.gauss[0].size();
        octave.dog.resize(Eigen::Index(std::size_t(scales + 2) * planeSize));
        for (int s = 0; s < scales + 2; ++s) {
            const float *above = octave.gauss[s + 1].data();
            const float *below = octave.gauss[s].data();
            float *diff = octave.dog.data() + std::size_t(s) * planeSize;
            for (std::size_t i = 0; i < planeSize; ++i)
                diff[i] = above[i] - below[i];
        }
        const anatomy::DogStack dog = octave.dogStack();

        const int w = octave.gauss[0].Width();
        const int h = octave.gauss[0].Height();
        for (int s = 1; s <= scales; ++s)
            for (int y = 1; y < h - 1; ++y)
                for (int x = 1; x < w - 1; ++x) {
                    anatomy::Extremum e;
                    if (!anatomy::isCandidate(dog, s, x, y, threshold) ||
                        !anatomy::refine(dog, s, x, y, scales, threshold, mParams.edge_threshold, e))
                        continue;
                    const float sigma = anatomy::keypointSigma(e.scale, scales);
                    const float imageX = e.x * octave.delta;
                    const float imageY = e.y * octave.delta;
                    if (mask) {
                        const int mx = int(std::lround(imageX));
                        const int my = int(std::lround(imageY));
                        if (!mask->Contains(my, mx) || (*mask)(my, mx) == 0)
                            continue;
                    }
                    const Plane &g = octave.gauss[anatomy::describedLevel(e.scale, scales)];
                    // Windows reaching past the border use the pixels inside
                    // (as most SIFT implementations do) rather than losing
                    // every large keypoint near an edge.
                    if (!anatomy::insideBy(g.Width(), g.Height(), e.x, e.y, kBorder))
                        continue;
                    float thetas[anatomy::kOriBins];
                    const int count = anatomy::orientations(viewOf(g), e.x, e.y, sigma, thetas);
                    for (int t = 0; t < count; ++t) {
                        Keypoint k;
                        k.x = imageX;
                        k.y = imageY;
                        k.sigma = sigma * octave.delta;
                        k.theta = thetas[t];
                        anatomy::describe(viewOf(g), e.x, e.y, sigma, thetas[t], k.descr.data());
                        keypoints.push_back(k);
                    }
                }
        if (std::min(w, h) / 2 < 12)
            break;
    }
    return keypoints;
}

std::unique_ptr<Regions> SIFT_Anatomy_Image_describer::Describe(const image::Image<unsigned char> &image,
                                                                const image::Image<unsigned char> *mask) const
{
    std::vector<Keypoint> keypoints = detect(image, mask);
    if (mParams.filter && typeid(*mParams.filter) != typeid(Filter))
        mParams.filter->apply(keypoints);
    auto regions = std::make_unique<SIFT_Regions>();
    regions->Features().reserve(keypoints.size());
    regions->Descriptors().reserve(keypoints.size());
    for (const Keypoint &k : keypoints) {
        regions->Features().emplace_back(k.x, k.y, k.sigma, k.theta);
        regions->Descriptors().push_back(siftDescriptorBytes(k.descr, mParams.root_sift));
    }
    return regions;
}

} // namespace mvg::features
