#include "align/targets/CircleTarget.h"
#include "tests/align/TargetImages.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cmath>

using namespace TargetDetectors;

namespace {

// The band-pass maximum of the detector for a patch and diameter.
double bandPassMaximum(const cv::Mat &patch, double d)
{
    const CircleTemplateSizes s = CircleTemplateSizes::of(d);
    cv::Mat grey, wide, narrow;
    cv::cvtColor(patch, grey, cv::COLOR_BGR2GRAY);
    cv::GaussianBlur(grey, wide, cv::Size(0, 0), s.sigmaWide);
    cv::GaussianBlur(grey, narrow, cv::Size(0, 0), s.sigmaNarrow);
    double m = 0.0;
    cv::minMaxLoc(cv::Mat(wide - narrow), nullptr, &m);
    return m;
}

} // namespace

TEST(CircleTemplate, SizesAndSmallestTemplate)
{
    struct Case
    {
        double d;
        int rin, side, half, search;
    } cases[] = {{40.0, 17, 51, 25, 102}, {4.0, 1, 3, 1, 6}, {5.0, 2, 7, 3, 14}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.d);
        const CircleTemplateSizes s = CircleTemplateSizes::of(c.d);
        EXPECT_EQ(s.rin, c.rin);
        EXPECT_EQ(s.side, c.side);
        EXPECT_EQ(s.half, c.half);
        EXPECT_EQ(s.searchSide, c.search);
    }
    const CircleTemplateSizes s = CircleTemplateSizes::of(40.0);
    EXPECT_NEAR(s.sigmaWide, 14.2857, 1e-4);
    EXPECT_NEAR(s.sigmaNarrow, 8.9286, 1e-4);

    // d = 4: corners 211, the rest black.
    Eigen::MatrixXf expected(3, 3);
    expected << 211, 0, 211, 0, 0, 0, 211, 0, 211;
    EXPECT_EQ(circleTemplate(CircleTemplateSizes::of(4.0)), expected);
    // d = 5: a white border around the ramp.
    const Eigen::MatrixXf five = circleTemplate(CircleTemplateSizes::of(5.0));
    EXPECT_EQ(five(0, 0), 255.0f);
    EXPECT_EQ(five(3, 3), 0.0f);
}

TEST(CircleTemplate, DesignMatrixHoldsGradientsTemplateAndOne)
{
    Eigen::MatrixXf t(3, 3);
    t << 1, 2, 4, 8, 16, 32, 64, 128, 255;
    const Eigen::MatrixXf a = shiftDesignMatrix(t);
    ASSERT_EQ(a.rows(), 9);
    ASSERT_EQ(a.cols(), 4);
    // Row k = i * 3 + j: (Gy, Gx, T, 1); one-sided differences at the edges.
    EXPECT_EQ(a.row(0), Eigen::RowVector4f(8 - 1, 2 - 1, 1, 1));
    EXPECT_EQ(a.row(4), Eigen::RowVector4f((128 - 2) * 0.5f, (32 - 8) * 0.5f, 16, 1));
    EXPECT_EQ(a.row(8), Eigen::RowVector4f(255 - 32, 255 - 128, 255, 1));
}

TEST(CircleDetection, EarlyExits)
{
    const cv::Mat patch = targetimages::render(80, 80, targetimages::circleTarget(40, 40, 8));
    for (const auto &[image, d] : {std::pair<cv::Mat, double>{cv::Mat(), 10.0}, {patch, 3.9}}) {
        const PatchDetection r = findCircleTarget(image, d);
        EXPECT_FALSE(r.valid);
        EXPECT_EQ(r.x, 0.0);
        EXPECT_EQ(r.y, 0.0);
    }
}

TEST(CircleDetection, AcceptsABandPassMaximumOf20AndNot19)
{
    // Weaker and weaker discs until the band-pass maximum passes 20 and 19.
    const double d = 12.0;
    bool saw20 = false, saw19 = false;
    for (double dark = 200.0; dark > 100.0; dark -= 0.25) {
        const cv::Mat patch = targetimages::render(120, 120, [dark](double x, double y) {
            return std::hypot(x - 60.3, y - 59.6) <= 6.0 ? dark : 220.0;
        });
        const double m = bandPassMaximum(patch, d);
        if (m == 20.0 && !saw20) {
            saw20 = true;
            EXPECT_TRUE(findCircleTarget(patch, d).valid) << "dark " << dark;
        }
        if (m == 19.0 && !saw19) {
            saw19 = true;
            EXPECT_FALSE(findCircleTarget(patch, d).valid) << "dark " << dark;
        }
    }
    EXPECT_TRUE(saw20 && saw19);
}

TEST(CircleDetection, CentresOfRenderedTargetsWithinAFifthOfAPixel)
{
    const CircleDetector detector;
    int index = 0;
    for (const double diameter : {15.0, 22.5, 31.0, 44.0, 60.0}) {
        for (const cv::Point2d offset : {cv::Point2d(0.0, 0.0), cv::Point2d(0.33, -0.21), cv::Point2d(-0.47, 0.4)}) {
            ++index;
            // The image just holds the window around the target.
            const int side = static_cast<int>(diameter * 11.0);
            const cv::Point2d truth(side * 0.5 + offset.x + index, side * 0.5 + offset.y - index);
            const cv::Mat clean = targetimages::render(side, side, targetimages::circleTarget(truth.x, truth.y, diameter));
            const cv::Mat image = targetimages::degrade(clean, 0.6, 2.0, 85, static_cast<unsigned>(index));
            // The hint is off by up to a third of the window.
            const double off = diameter * 10.0 / 3.0 * 0.7;
            const TargetHint hint{truth.x + off * 0.7, truth.y - off * 0.7, diameter};
            const DetectionMap found = detector.detect(image, {{5, hint}});
            SCOPED_TRACE(testing::Message() << "diameter " << diameter << " truth " << truth);
            ASSERT_TRUE(found.at(5).detected);
            EXPECT_LT(std::hypot(found.at(5).x - truth.x, found.at(5).y - truth.y), 0.2);
        }
    }
}

TEST(CircleDetection, NegativesGiveNoCentre)
{
    const double d = 20.0;
    using Shade = targetimages::Shade;
    struct Case
    {
        const char *name;
        Shade shade;
    } cases[] = {
        {"uniform", [](double, double) { return 128.0; }},
        {"light disc on dark", [](double x, double y) { return std::hypot(x - 100, y - 100) <= 10.0 ? 220.0 : 30.0; }},
        {"ring",
         [](double x, double y) {
             const double r = std::hypot(x - 100, y - 100);
             return r <= 14.0 && r >= 7.0 ? 30.0 : 220.0;
         }},
        {"two equal discs",
         [](double x, double y) {
             return std::hypot(x - 70, y - 100) <= 10.0 || std::hypot(x - 130, y - 100) <= 10.0 ? 30.0 : 220.0;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const cv::Mat patch = targetimages::render(200, 200, c.shade);
        EXPECT_FALSE(findCircleTarget(patch, d).valid);
    }
}
