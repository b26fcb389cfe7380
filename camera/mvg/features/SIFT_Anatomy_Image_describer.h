#pragma once

#include "camera/mvg/features/Regions.h"
#include "camera/mvg/image/Image.h"

#include <array>
#include <memory>
#include <vector>

namespace mvg::features {

// SIFT after "Anatomy of the SIFT method" (Rey-Otero, Delbracio, IPOL 2014):
// Gaussian scale space, difference-of-Gaussian extrema refined and filtered
// by contrast and edge response, dominant orientations, 4 x 4 x 8 histograms.
// Regions are Scalar_Regions<SIOPointFeature, unsigned char, 128> with the
// bytes of siftDescriptorBytes. Describe is const and reentrant.
class SIFT_Anatomy_Image_describer
{
public:
    // One detected keypoint in input-image pixels, with its raw histogram.
    struct Keypoint
    {
        float x = 0.0f;
        float y = 0.0f;
        float sigma = 0.0f;
        float theta = 0.0f;
        std::array<float, 128> descr{};
    };

    // Hook applied to the detected keypoints before their bytes are made; the
    // base class keeps every keypoint and is skipped.
    class Filter
    {
    public:
        virtual ~Filter() = default;
        virtual void apply(std::vector<Keypoint> &keypoints) const;
    };

    enum EDESCRIBER_PRESET
    {
        NORMAL_PRESET,
        HIGH_PRESET,
        ULTRA_PRESET
    };

    struct Params
    {
        // Octave of the first scale-space image: -1 upsamples the image by 2.
        int first_octave = 0;
        // Largest number of octaves (fewer when the image gets too small).
        int num_octaves = 6;
        // Scales per octave.
        int num_scales = 3;
        // Largest ratio of principal curvatures.
        float edge_threshold = 10.0f;
        // Minimum contrast of an octave's DoG (divided by num_scales per scale).
        float peak_threshold = 0.04f;
        // Stores RootSIFT bytes.
        bool root_sift = true;
        // Keypoint hook; null or a plain Filter keeps every keypoint.
        std::shared_ptr<Filter> filter = std::make_shared<Filter>();
    };

    // Uses the default (normal) parameters.
    SIFT_Anatomy_Image_describer();
    explicit SIFT_Anatomy_Image_describer(const Params &params);

    // Sets the values of a preset: normal (0.04, octave 0), high (0.01,
    // octave 0), ultra (0.01, octave -1). Returns false for an unknown preset.
    bool Set_configuration_preset(EDESCRIBER_PRESET preset);
    const Params &params() const { return mParams; }

    // Returns the keypoints of image (grey, 8 bit); where mask is given, only
    // keypoints on its non-zero pixels are kept. An image without texture
    // gives empty regions.
    std::unique_ptr<Regions> Describe(const image::Image<unsigned char> &image,
                                      const image::Image<unsigned char> *mask = nullptr) const;

    // Returns the keypoints with their raw histograms, before the filter.
    std::vector<Keypoint> detect(const image::Image<unsigned char> &image,
                                 const image::Image<unsigned char> *mask = nullptr) const;

private:
    Params mParams;
};

} // namespace mvg::features
