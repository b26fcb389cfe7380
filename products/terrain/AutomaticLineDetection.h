#pragma once

#include <cstdint>
#include <vector>

#include <QImage>
#include <QPointF>

class HolmvarenDOF;

namespace Approximator {
class Proxy;
}

namespace cv {
class Mat;
}

// Finds straight lines in an X-ray section image: each tile is blurred,
// thresholded to two levels, thinned to skeletons and searched by the
// probabilistic Hough transform; the segments of all tiles are merged where
// collinear and close, and their ends joined where two meet near a right
// angle. Results are two-point polylines in the orthophoto's pixel
// coordinates, on pixel centres.
class AutomaticLineDetection
{
public:
    using Polyline = std::vector<QPointF>;

    // Not owned; the caller keeps the image alive and unchanged while it is used.
    void setImage(HolmvarenDOF *image) { mImage = image; }
    HolmvarenDOF *image() const { return mImage; }
    void setBlurKernelSize(std::int64_t size) { mBlurKernelSize = size; }
    std::int64_t blurKernelSize() const { return mBlurKernelSize; }
    void setBinaryThreshold(double threshold) { mBinaryThreshold = threshold; }
    double binaryThreshold() const { return mBinaryThreshold; }
    // Degrees.
    void setMergeAngle(double degrees) { mMergeAngle = degrees; }
    double mergeAngle() const { return mMergeAngle; }
    // Pixels.
    void setMergeDistance(double pixels) { mMergeDistance = pixels; }
    double mergeDistance() const { return mMergeDistance; }
    void setJoinDistance(double pixels) { mJoinDistance = pixels; }
    double joinDistance() const { return mJoinDistance; }
    // Largest deviation from a right angle, degrees.
    void setJoinAngle(double degrees) { mJoinAngle = degrees; }
    double joinAngle() const { return mJoinAngle; }
    void setHoughRho(double pixels) { mHoughRho = pixels; }
    double houghRho() const { return mHoughRho; }
    // Degrees.
    void setHoughTheta(double degrees) { mHoughTheta = degrees; }
    double houghTheta() const { return mHoughTheta; }
    void setHoughThreshold(std::int32_t votes) { mHoughThreshold = votes; }
    std::int32_t houghThreshold() const { return mHoughThreshold; }
    void setMinLineLength(double pixels) { mMinLineLength = pixels; }
    double minLineLength() const { return mMinLineLength; }
    void setMaxLineGap(double pixels) { mMaxLineGap = pixels; }
    double maxLineGap() const { return mMaxLineGap; }

    // The proxy (may be null) becomes a stepper of 4 units per tile + 2.
    std::vector<Polyline> detectLines(Approximator::Proxy *proxy = nullptr) const;
    // A whole number >= 0 proposed from a two-cluster split of the
    // intensities; the detector is not changed. Repeats from run to run.
    double calculateOptimalThreshold(Approximator::Proxy *proxy = nullptr) const;

    // The alpha of a four-channel image, the grey of others, as 8-bit single channel.
    static cv::Mat toGrayscale(const QImage &image);
    // Zhang-Suen thinning of a 0/255 image in place; the border is left alone.
    static void thinning(cv::Mat &image);
    static double pointToSegmentDistance(const QPointF &p, const QPointF &a, const QPointF &b);

private:
    HolmvarenDOF *mImage = nullptr;
    std::int64_t mBlurKernelSize = 3;
    double mBinaryThreshold = 150.0;
    double mMergeAngle = 3.0;
    double mMergeDistance = 2.0;
    double mJoinDistance = 8.0;
    double mJoinAngle = 45.0;
    double mHoughRho = 1.0;
    double mHoughTheta = 1.0;
    std::int32_t mHoughThreshold = 30;
    double mMinLineLength = 40.0;
    double mMaxLineGap = 15.0;
};
