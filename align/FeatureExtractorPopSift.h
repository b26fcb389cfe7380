#pragma once

#include "align/AbstractFeatureExtractor.h"

#include <memory>

// SIFT on one CUDA device: the anatomy pipeline of the CPU extractor, run on
// the device, with descriptors on the same byte scale. Each image is shrunk
// (or, at the highest level, enlarged) so that it fits a quarter of the
// device's surface limits and its pyramid fits 80 % of the device's memory;
// the pipeline built for that choice is kept until an image needs another.
// Without a usable device the constructor throws (CudaException, a
// std::runtime_error), so callers extract on the processor.
class FeatureExtractorPopSift : public AbstractFeatureExtractor
{
public:
    FeatureExtractorPopSift(int level, int device);
    ~FeatureExtractorPopSift() override;
    // Throws std::runtime_error "Unable to process image" when the scaled
    // image exceeds the device's limits; CUDA failures pass as CudaException.
    std::unique_ptr<mvg::features::Regions> extract(const mvg::image::Image<unsigned char> &image) override;

    struct DeviceState;

private:
    int mLevel;
    std::unique_ptr<DeviceState> mState;
};
