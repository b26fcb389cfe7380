#include "align/targets/TargetDetectors.h"

#include "align/targets/ImagePatch.h"
#include "camera/GCPParameters.h"

#include <QRect>
#include <QtGlobal>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace TargetDetectors {

DetectionMap SemiAutomaticTargetDetector::detect(const cv::Mat &image, const HintMap &hints) const
{
    DetectionMap output;
    const double largerSide = std::max(image.rows, image.cols);
    for (const auto &[id, hint] : hints) {
        const double s = hint.size;
        if (!(s > 0.0 && std::fabs(s) <= DBL_MAX) || !(s <= largerSide))
            continue;
        const ImagePatch patch = extractPatch(image, hint.x, hint.y, s * 10.0);
        const PatchDetection found = detectInPatch(patch.image, s);
        TargetDetection detection;
        if (found.valid) {
            detection = {patch.offsetX + found.x, patch.offsetY + found.y, true};
        } else {
            detection = {hint.x, hint.y, false};
        }
        output[id] = detection;
    }
    return output;
}

ImagePatch SemiAutomaticTargetDetector::extractPatch(const cv::Mat &image, double x, double y, double windowSize) const
{
    ImagePatch patch;
    // Sides beyond the int range cannot be cut; the image border clips them anyway.
    const double clamped = std::clamp(windowSize, 0.0, 1.0e9);
    const int side = static_cast<int>(std::isnan(clamped) ? 0.0 : clamped);
    if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > 1.0e9 || std::fabs(y) > 1.0e9)
        return patch;
    const int cx = qRound(x);
    const int cy = qRound(y);
    const int h = (side - 1) / 2;
    const QRect window(cx - h, cy - h, side, side);
    const QRect clipped = window.intersected(QRect(0, 0, image.cols, image.rows));
    if (clipped.isEmpty() || side == 0)
        return patch;
    patch.image = image(cv::Rect(clipped.left(), clipped.top(), clipped.width(), clipped.height()));
    patch.offsetX = clipped.left();
    patch.offsetY = clipped.top();
    return patch;
}

double SqaureDetector::targetSize(const AbstractGCPParameters *parameters) const
{
    const auto *square = dynamic_cast<const SquareTagGCPParameters *>(parameters);
    return square ? square->size : 0.0;
}

double CircleDetector::targetSize(const AbstractGCPParameters *parameters) const
{
    const auto *circle = dynamic_cast<const CircleGCPParameters *>(parameters);
    return circle ? circle->diameter : 0.0;
}

std::unique_ptr<SemiAutomaticTargetDetector> createSemiAutomaticTargetDetector(const AbstractGCPParameters &parameters)
{
    switch (static_cast<int>(parameters.targetType())) {
    case AbstractGCPParameters::Circle:
        return std::make_unique<CircleDetector>();
    case AbstractGCPParameters::Square:
        return std::make_unique<SqaureDetector>();
    default:
        return nullptr;
    }
}

std::unique_ptr<AutomaticTargetDetector> createAutomaticTargetDetector(const AbstractGCPParameters *parameters)
{
    if (dynamic_cast<const AprilTagGCPParameters *>(parameters))
        return std::make_unique<AprilTagDetector>();
    return nullptr;
}

int detectionModeOf(const Bundle::GcpPrior &gcp)
{
    const AbstractGCPParameters *parameters = gcp.parameters.get();
    if (!parameters)
        return None;
    if (dynamic_cast<const SquareTagGCPParameters *>(parameters) || dynamic_cast<const CircleGCPParameters *>(parameters))
        return SemiAutomatic;
    if (dynamic_cast<const AprilTagGCPParameters *>(parameters))
        return Automatic;
    return None;
}

int targetShapeOf(const Bundle::GcpPrior &gcp)
{
    if (!gcp.parameters)
        return NoShape;
    const int type = static_cast<int>(gcp.parameters->targetType());
    return (type >= 0 && type <= 2) ? 2 - type : NoShape;
}

} // namespace TargetDetectors
