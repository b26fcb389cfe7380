#include "align/targets/SquareTargetDetector.h"
#include "align/targets/TargetDetectors.h"
#include "tests/align/TargetImages.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cmath>

using namespace TargetDetectors;

TEST(SquareRecords, ReferenceDescriptorAndHogDistance)
{
    SquareTargetDetector detector;
    EXPECT_EQ(detector.referenceDescriptor.rows, 324);
    EXPECT_EQ(detector.referenceDescriptor.cols, 1);
    EXPECT_EQ(detector.referenceDescriptor.type(), CV_32F);
    const cv::Mat reference = SquareTargetDetector::referencePattern();
    // Row 5: black at columns 0..4 and 11..15, white between.
    EXPECT_EQ(reference.at<cv::Vec3b>(5, 4), cv::Vec3b(0, 0, 0));
    EXPECT_EQ(reference.at<cv::Vec3b>(5, 5), cv::Vec3b(255, 255, 255));
    EXPECT_EQ(reference.at<cv::Vec3b>(5, 11), cv::Vec3b(0, 0, 0));
    EXPECT_EQ(reference.at<cv::Vec3b>(0, 0), cv::Vec3b(255, 255, 255));
    EXPECT_EQ(detector.hogDistance(reference), 0.0f);
    // A larger rendering of the pattern is close, its quarter turn far.
    cv::Mat large;
    cv::resize(reference, large, cv::Size(64, 64), 0, 0, cv::INTER_NEAREST);
    cv::Mat turned;
    cv::rotate(large, turned, cv::ROTATE_90_CLOCKWISE);
    EXPECT_LT(detector.hogDistance(large), detector.hogDistance(turned));
}

TEST(SquareRecords, RotateContour)
{
    const Contour contour{{5, 7}, {9, 7}, {9, 12}};
    EXPECT_EQ(SquareTargetDetector::rotateContour(contour, 0.0), (Contour{{0, 0}, {4, 0}, {4, 5}}));
    // A quarter turn: (x, y) -> (-y, x), then shifted to the axes.
    EXPECT_EQ(SquareTargetDetector::rotateContour(contour, CV_PI / 2), (Contour{{5, 0}, {5, 4}, {0, 4}}));
    EXPECT_TRUE(SquareTargetDetector::rotateContour({}, 1.0).empty());
}

TEST(SquareProfiles, MovingAverageAndExtrema)
{
    using D = std::vector<double>;
    EXPECT_EQ(SquareTargetDetector::movingAverage({3, 6, 9, 12}, 3, false), (D{3, 4.5, 6, 9}));
    EXPECT_EQ(SquareTargetDetector::movingAverage({3, 6, 9, 12}, 3, true), (D{6, 9, 10.5, 12}));
    EXPECT_EQ(SquareTargetDetector::movingAverage({3, 6, 9, 12}, 0, true), (D{3, 6, 9, 12}));

    struct Case
    {
        D values;
        D peaks;
        std::vector<int> peakIndices;
        D valleys;
        std::vector<int> valleyIndices;
        int kind;
    } cases[] = {
        {{0.5, 0, 0.5, 1, 0.5}, {0.5, 1}, {0, 3}, {0, 0.5}, {1, 4}, 2},
        {{0, 1, 1, 0}, {1}, {2}, {0, 0}, {0, 3}, 0},
        {{0.3, 0.3, 0.3}, {}, {}, {}, {}, 0},
    };
    for (const Case &c : cases) {
        SquareTargetDetector::ProfileExtrema e;
        SquareTargetDetector::findProfileExtrema(static_cast<int>(c.values.size()), c.values, 10, e);
        EXPECT_EQ(e.peakValues, c.peaks);
        EXPECT_EQ(e.peakIndices, c.peakIndices);
        EXPECT_EQ(e.valleyValues, c.valleys);
        EXPECT_EQ(e.valleyIndices, c.valleyIndices);
        EXPECT_EQ(SquareTargetDetector::classifyProfile(e), c.kind);
    }
}

TEST(SquareCandidates, HalvesWithOverlappingBoxesAreNeverPaired)
{
    const Contour a{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const Contour b{{5, 5}, {15, 5}, {15, 15}, {5, 15}};
    const Contour c{{20, 0}, {30, 0}, {30, 10}, {20, 10}};
    EXPECT_TRUE(SquareTargetDetector::findHalfPairs({a, b}).empty());
    const auto pairs = SquareTargetDetector::findHalfPairs({a, c});
    ASSERT_EQ(pairs.size(), 2u); // each order once
    EXPECT_EQ(pairs[0].first, 0);
    EXPECT_EQ(pairs[0].second, 1);
    EXPECT_EQ(pairs[0].spanArea, 31 * 11); // boxes 11 wide: (0, 0) to (31, 11)
    EXPECT_EQ(pairs[0].areaFirst, 100);
    EXPECT_DOUBLE_EQ(pairs[0].areaDissimilarity, 0.0);
    EXPECT_DOUBLE_EQ(pairs[0].centroidDistance, 20.0);
}

TEST(SquareDetection, CentresOfRenderedCheckerboards)
{
    // The search takes the dark or light pair of a 2 x 2 checkerboard for a
    // whole target and measures its centre on the rectified bow-tie. Turned
    // targets work as well but take seconds each (see the benchmark).
    const SqaureDetector detector;
    int index = 0;
    struct Case
    {
        double size, dx, dy;
    } cases[] = {{30.0, 0.3, -0.2}, {30.0, -0.4, 0.25}, {45.0, 0.3, 0.2}, {60.0, 0.0, 0.0}};
    for (const Case &c : cases) {
        ++index;
        const int side = static_cast<int>(c.size * 4.0);
        const cv::Point2d truth(side * 0.5 + c.dx, side * 0.5 + c.dy);
        const cv::Mat clean = targetimages::render(side, side, targetimages::checkerboard(truth.x, truth.y, c.size));
        const cv::Mat image = targetimages::degrade(clean, 0.6, 2.0, 85, static_cast<unsigned>(index));
        const double off = c.size * 0.4;
        const DetectionMap found = detector.detect(image, {{1, {truth.x + off, truth.y - off, c.size}}});
        SCOPED_TRACE(testing::Message() << "size " << c.size << " truth " << truth);
        ASSERT_TRUE(found.at(1).detected);
        EXPECT_LT(std::hypot(found.at(1).x - truth.x, found.at(1).y - truth.y), 0.5);
    }
}

TEST(SquareDetection, NegativesGiveNoCentre)
{
    const SqaureDetector detector;
    struct Case
    {
        const char *name;
        targetimages::Shade shade;
    } cases[] = {
        {"uniform", [](double, double) { return 128.0; }},
        {"plain dark square",
         [](double x, double y) { return std::fabs(x - 100) < 15 && std::fabs(y - 100) < 15 ? 25.0 : 220.0; }},
        {"circle target", targetimages::circleTarget(100.0, 100.0, 30.0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const cv::Mat patch = targetimages::render(200, 200, c.shade);
        EXPECT_FALSE(detector.detectInPatch(patch, 30.0).valid);
    }
    EXPECT_FALSE(detector.detectInPatch(cv::Mat(), 30.0).valid);
    EXPECT_FALSE(detector.detectInPatch(cv::Mat(50, 50, CV_8UC3, cv::Scalar::all(9)), 3.9).valid);
}
