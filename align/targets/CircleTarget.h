#pragma once

#include "align/targets/TargetDetectors.h"

#include <Eigen/Core>

namespace TargetDetectors {

// Sizes derived from the expected diameter d of a circle target.
struct CircleTemplateSizes
{
    double r = 0.0;      // expected radius
    double w = 0.0;      // width of the template's edge ramp
    int rin = 0;         // radius of the template's black disc
    int side = 0;        // Y, the odd side of the template
    int half = 0;        // h, index of the template's centre pixel
    int searchSide = 0;  // S, side of the template search window
    double sigmaWide = 0.0;
    double sigmaNarrow = 0.0;

    static CircleTemplateSizes of(double d);
};

// The circle template (Y x Y, 0 black disc .. 255 white surround), row-major.
Eigen::MatrixXf circleTemplate(const CircleTemplateSizes &sizes);
// Columns: vertical gradient, horizontal gradient, template, 1; one row per pixel, row-major.
Eigen::MatrixXf shiftDesignMatrix(const Eigen::MatrixXf &templateMatrix);
// Centre of the single dark disc of diameter d in an 8-bit BGR patch.
PatchDetection findCircleTarget(const cv::Mat &patch, double d);

} // namespace TargetDetectors
