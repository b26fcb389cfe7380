#include "align/FeatureExtractorPopSift.h"

#include "align/cudasift/CudaException.h"

#include <string>

FeatureExtractorPopSift::FeatureExtractorPopSift(int, int device)
{
    throw CudaException("CUDA SIFT extraction is not available on device " + std::to_string(device));
}

std::unique_ptr<mvg::features::Regions> FeatureExtractorPopSift::extract(const mvg::image::Image<unsigned char> &)
{
    throw std::runtime_error("Unable to process image");
}
