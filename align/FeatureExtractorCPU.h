#pragma once

#include "align/AbstractFeatureExtractor.h"

#include <memory>

namespace mvg::features {
class SIFT_Anatomy_Image_describer;
}

// SIFT on the processor with the describer's preset of the feature level:
// 2 High, 3 Extreme (upsampled first octave), anything else Normal.
class FeatureExtractorCPU : public AbstractFeatureExtractor
{
public:
    explicit FeatureExtractorCPU(int level);
    ~FeatureExtractorCPU() override;

    // Describes the whole image as passed (no mask, no resizing).
    std::unique_ptr<mvg::features::Regions> extract(const mvg::image::Image<unsigned char> &image) override;
    const mvg::features::SIFT_Anatomy_Image_describer &describer() const { return *mDescriber; }

private:
    int mLevel;
    std::unique_ptr<mvg::features::SIFT_Anatomy_Image_describer> mDescriber;
};
