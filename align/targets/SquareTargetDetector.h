#pragma once

// The bow-tie square target search behind TargetDetectors::SqaureDetector.
// An implementation header: only the detector's sources and tests include it.

#include <opencv2/core.hpp>

#include <memory>
#include <vector>

namespace TargetDetectors {

using Contour = std::vector<cv::Point>;

class SquareTargetDetector
{
public:
    // What the examination of one contour found (state 1 whole target, 2 half).
    struct ObjectParameters
    {
        std::vector<double> profile;
        Contour contour;
        cv::Rect boundingBox;
        cv::Mat mask;
        cv::Point roundedCentroid;
        cv::Point2d center;
        double angle = 0.0;
        double score = 0.0;
        int state = 0;
        std::vector<double> peakValues;
        std::vector<int> peakIndices;
        std::vector<double> valleyValues;
        std::vector<int> valleyIndices;
        cv::Point2f edgePoints[4];
    };

    // One target: weighted mean centre of its candidates and their summed weight.
    struct Result
    {
        cv::Point2d position;
        double weight = 0.0;
    };

    // Two half-target contours that may form one target.
    struct HalfPair
    {
        Contour points;
        std::vector<double> radiiFirst;
        std::vector<double> radiiSecond;
        cv::Point2d middle;
        cv::Point2f centroidFirst;
        cv::Point2f centroidSecond;
        int first = 0;
        int second = 0;
        int boxAreaFirst = 0;
        int boxAreaSecond = 0;
        int spanArea = 0;
        int areaFirst = 0;
        int areaSecond = 0;
        double areaDissimilarity = 0.0;
        double gapByDistance = 0.0;
        double gapRatio = 0.0;
        double meanRadiusFirst = 0.0;
        double meanRadiusSecond = 0.0;
        double centroidDistance = 0.0;
        double gap = 0.0;
    };

    struct ProfileExtrema
    {
        std::vector<double> peakValues;
        std::vector<int> peakIndices;
        std::vector<double> valleyValues;
        std::vector<int> valleyIndices;
        std::size_t count() const { return peakValues.size() + valleyValues.size(); }
    };

    SquareTargetDetector();
    void setMaxHogDistance(double limit) { maxHogDistance = limit; }

    // Targets in an 8-bit BGR patch, heaviest first; size <= 0 disables the size filter.
    std::vector<Result> detect(const cv::Mat &patch, double size) const;
    static std::vector<HalfPair> findHalfPairs(const std::vector<Contour> &halves);
    // Null when the contour is neither a half nor a confirmed whole target.
    std::shared_ptr<ObjectParameters> verifyContour(const Contour &contour, const cv::Mat &blurredPatch) const;
    bool confirmWholeTarget(ObjectParameters &record, const std::vector<cv::Point> &edgePoints, const cv::Mat &image) const;
    // Crossing of the two edge lines of a bow-tie window around ringCentre.
    static bool refineCentre(const cv::Mat &window, cv::Point ringCentre, int radius, cv::Point2f edgePoints[4],
                             cv::Point2f &centre);

    // Sum of absolute differences of the window's HOG descriptor to the reference.
    float hogDistance(const cv::Mat &patch) const;
    // Rotates by angle (radians), rounds, and shifts to touch both axes.
    static Contour rotateContour(const Contour &contour, double angle);
    static cv::Mat referencePattern();

    static std::vector<double> movingAverage(const std::vector<double> &values, int window, bool fromEnd);
    static void findProfileExtrema(int n, const std::vector<double> &values, int limit, ProfileExtrema &extrema);
    static int classifyProfile(const ProfileExtrema &extrema);

    double maxHogDistance = 0.0;
    cv::Mat referenceDescriptor;
    cv::Size hogWindowSize;
};

} // namespace TargetDetectors
