#include "camera/mvg/features/SIFT_Anatomy_Image_describer.h"

#include "camera/mvg/features/RootSift.h"
#include "camera/mvg/features/ScalarRegions.h"
#include "camera/mvg/features/SiftAnatomyKernels.h"

#include <Eigen/LU>

#include <algorithm>
#include <cmath>
#include <typeinfo>

namespace mvg::features {

namespace {

using Plane = image::Image<float>;

constexpr float kSigmaMin = 1.6f;   // blur of each octave's first image, in that octave's pixels
constexpr float kSigmaIn = 0.5f;    // blur assumed in the input image
constexpr float kBorder = 4.0f; // octave pixels kept clear around keypoints

// Separable Gaussian blur with clamped borders.
Plane gaussianBlur(const Plane &in, float sigma)
{
    const int radius = std::max(1, int(std::ceil(4.0f * sigma)));
    std::vector<float> kernel(2 * radius + 1);
    float total = 0.0f;
    for (int k = -radius; k <= radius; ++k)
        total += kernel[k + radius] = std::exp(-0.5f * k * k / (sigma * sigma));
    for (float &w : kernel)
        w /= total;

    const int w = in.Width();
    const int h = in.Height();
    Plane rows(w, h, false);
    std::vector<float> padded(w + 2 * radius);
    for (int y = 0; y < h; ++y) {
        const float *src = in.data() + std::size_t(y) * w;
        for (int i = 0; i < w + 2 * radius; ++i)
            padded[i] = src[std::clamp(i - radius, 0, w - 1)];
        float *dst = rows.data() + std::size_t(y) * w;
        for (int x = 0; x < w; ++x) {
            const float *p = padded.data() + x;
            float sum = 0.0f;
            for (int k = 0; k <= 2 * radius; ++k)
                sum += kernel[k] * p[k];
            dst[x] = sum;
        }
    }
    Plane out(w, h, true, 0.0f);
    for (int y = 0; y < h; ++y) {
        float *dst = out.data() + std::size_t(y) * w;
        for (int k = -radius; k <= radius; ++k) {
            const float *src = rows.data() + std::size_t(std::clamp(y + k, 0, h - 1)) * w;
            const float weight = kernel[k + radius];
            for (int x = 0; x < w; ++x)
                dst[x] += weight * src[x];
        }
    }
    return out;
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
    std::vector<Plane> dog;   // num_scales + 2 images
    float delta = 1.0f;       // input pixels per octave pixel
};

// A refined extremum in octave pixels.
struct Extremum
{
    float x, y, scale; // scale = refined index s + offset
    int s;             // discrete scale index of the extremum
};

bool isExtremum(const Octave &o, int s, int x, int y)
{
    const float v = o.dog[s](y, x);
    const bool isMax = v > 0;
    for (int ds = -1; ds <= 1; ++ds)
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                if (!ds && !dy && !dx)
                    continue;
                const float n = o.dog[s + ds](y + dy, x + dx);
                if (isMax ? n >= v : n <= v)
                    return false;
            }
    return true;
}

// Quadratic refinement of a discrete extremum; false when it drifts out,
// does not converge, lacks contrast or lies on an edge.
bool refine(const Octave &o, int s, int x, int y, int scales, float threshold, float edge, Extremum &out)
{
    const int w = o.dog[0].Width();
    const int h = o.dog[0].Height();
    for (int iter = 0; iter < 5; ++iter) {
        auto D = [&](int ds, int dy, int dx) { return double(o.dog[s + ds](y + dy, x + dx)); };
        const Eigen::Vector3d g(0.5 * (D(1, 0, 0) - D(-1, 0, 0)), 0.5 * (D(0, 0, 1) - D(0, 0, -1)),
                                0.5 * (D(0, 1, 0) - D(0, -1, 0)));
        const double c = D(0, 0, 0);
        Eigen::Matrix3d H;
        H(0, 0) = D(1, 0, 0) + D(-1, 0, 0) - 2 * c;
        H(1, 1) = D(0, 0, 1) + D(0, 0, -1) - 2 * c;
        H(2, 2) = D(0, 1, 0) + D(0, -1, 0) - 2 * c;
        H(0, 1) = H(1, 0) = 0.25 * (D(1, 0, 1) - D(1, 0, -1) - D(-1, 0, 1) + D(-1, 0, -1));
        H(0, 2) = H(2, 0) = 0.25 * (D(1, 1, 0) - D(1, -1, 0) - D(-1, 1, 0) + D(-1, -1, 0));
        H(1, 2) = H(2, 1) = 0.25 * (D(0, 1, 1) - D(0, 1, -1) - D(0, -1, 1) + D(0, -1, -1));
        if (std::abs(H.determinant()) < 1e-12)
            return false;
        const Eigen::Vector3d alpha = -H.inverse() * g;
        if (alpha.cwiseAbs().maxCoeff() < 0.6) {
            const double value = c + 0.5 * g.dot(alpha);
            if (std::abs(value) < threshold)
                return false;
            const double tr = H(1, 1) + H(2, 2);
            const double det = H(1, 1) * H(2, 2) - H(1, 2) * H(1, 2);
            if (det <= 0 || tr * tr / det >= (edge + 1) * (edge + 1) / edge)
                return false;
            out = {float(x + alpha(1)), float(y + alpha(2)), float(s + alpha(0)), s};
            return true;
        }
        s += int(std::lround(alpha(0)));
        x += int(std::lround(alpha(1)));
        y += int(std::lround(alpha(2)));
        if (s < 1 || s > scales || x < 1 || x > w - 2 || y < 1 || y > h - 2)
            return false;
    }
    return false;
}

bool insideBy(const Plane &g, float x, float y, float radius)
{
    return x - radius >= 1 && y - radius >= 1 && x + radius <= g.Width() - 2 && y + radius <= g.Height() - 2;
}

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
    if (std::min(seed.Width(), seed.Height()) < 12)
        return keypoints;
    // Scale 0 of every octave has the blur kSigmaMin in its own pixels, so an
    // upsampled first octave starts at half the blur of the input's pixels.
    const float sigmaSeed = kSigmaMin;
    const float blurIn = kSigmaIn / delta;
    seed = gaussianBlur(seed, std::sqrt(kSigmaMin * kSigmaMin - blurIn * blurIn));

    const int possible = int(std::floor(std::log2(std::min(seed.Width(), seed.Height()) / 12.0))) + 1;
    const int octaves = std::min(mParams.num_octaves, possible);
    const float threshold = mParams.peak_threshold / scales;

    Octave octave;
    for (int o = 0; o < octaves; ++o) {
        octave.gauss.resize(scales + 3);
        octave.gauss[0] = o == 0 ? std::move(seed) : subsample(octave.gauss[scales]);
        octave.delta = delta * float(1 << o);
        for (int s = 1; s < scales + 3; ++s) {
            const float increment =
                sigmaSeed * std::sqrt(std::pow(2.0f, 2.0f * s / scales) - std::pow(2.0f, 2.0f * (s - 1) / scales));
            octave.gauss[s] = gaussianBlur(octave.gauss[s - 1], increment);
        }
        octave.dog.resize(scales + 2);
        for (int s = 0; s < scales + 2; ++s)
            octave.dog[s] = octave.gauss[s + 1] - octave.gauss[s];

        const int w = octave.gauss[0].Width();
        const int h = octave.gauss[0].Height();
        for (int s = 1; s <= scales; ++s)
            for (int y = 1; y < h - 1; ++y)
                for (int x = 1; x < w - 1; ++x) {
                    if (std::abs(octave.dog[s](y, x)) <= 0.8f * threshold || !isExtremum(octave, s, x, y))
                        continue;
                    Extremum e;
                    if (!refine(octave, s, x, y, scales, threshold, mParams.edge_threshold, e))
                        continue;
                    const float sigma = sigmaSeed * std::pow(2.0f, e.scale / scales);
                    const float imageX = e.x * octave.delta;
                    const float imageY = e.y * octave.delta;
                    if (mask) {
                        const int mx = int(std::lround(imageX));
                        const int my = int(std::lround(imageY));
                        if (!mask->Contains(my, mx) || (*mask)(my, mx) == 0)
                            continue;
                    }
                    const int gs = std::clamp(int(std::lround(e.scale)), 1, scales);
                    const Plane &g = octave.gauss[gs];
                    // Windows reaching past the border use the pixels inside
                    // (as most SIFT implementations do) rather than losing
                    // every large keypoint near an edge.
                    if (!insideBy(g, e.x, e.y, kBorder))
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
