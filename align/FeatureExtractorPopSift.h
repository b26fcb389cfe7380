#pragma once

#include "align/AbstractFeatureExtractor.h"

// SIFT on a CUDA device. This build has no GPU port of the extractor yet:
// the constructor throws CudaException (a std::runtime_error), and the engine
// then drops the device and extracts on the processor.
class FeatureExtractorPopSift : public AbstractFeatureExtractor
{
public:
    FeatureExtractorPopSift(int level, int device);
    std::unique_ptr<mvg::features::Regions> extract(const mvg::image::Image<unsigned char> &image) override;
};
