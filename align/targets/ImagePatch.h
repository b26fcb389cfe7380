#pragma once

#include <opencv2/core/mat.hpp>

namespace TargetDetectors {

// A window of an image sharing its pixels, with the image coordinates of its top-left pixel.
struct ImagePatch
{
    cv::Mat image;
    double offsetX = 0.0;
    double offsetY = 0.0;
};

} // namespace TargetDetectors
