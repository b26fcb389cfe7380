#include "align/FeatureExtractorCPU.h"

#include "camera/mvg/features/SIFT_Anatomy_Image_describer.h"

using mvg::features::SIFT_Anatomy_Image_describer;

FeatureExtractorCPU::FeatureExtractorCPU(int level) : mLevel(level)
{
    SIFT_Anatomy_Image_describer::Params params;
    params.filter = std::make_shared<SIFT_Anatomy_Image_describer::Filter>();
    mDescriber = std::make_unique<SIFT_Anatomy_Image_describer>(params);
    mDescriber->Set_configuration_preset(level == 2   ? SIFT_Anatomy_Image_describer::HIGH_PRESET
                                         : level == 3 ? SIFT_Anatomy_Image_describer::ULTRA_PRESET
                                                      : SIFT_Anatomy_Image_describer::NORMAL_PRESET);
}

FeatureExtractorCPU::~FeatureExtractorCPU() = default;

std::unique_ptr<mvg::features::Regions> FeatureExtractorCPU::extract(const mvg::image::Image<unsigned char> &image)
{
    return mDescriber->Describe(image);
}
