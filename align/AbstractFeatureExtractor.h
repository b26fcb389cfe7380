#pragma once

#include "camera/mvg/features/Regions.h"
#include "camera/mvg/image/Image.h"

#include <memory>

// Computes the SIFT regions of one 8-bit grey image, on the processor or on a
// CUDA device. An extractor has one owner and is called by one thread at a time.
class AbstractFeatureExtractor
{
public:
    virtual ~AbstractFeatureExtractor() = default;
    // Returns Scalar_Regions<SIOPointFeature, unsigned char, 128> in pixels of image.
    virtual std::unique_ptr<mvg::features::Regions> extract(const mvg::image::Image<unsigned char> &image) = 0;
};
