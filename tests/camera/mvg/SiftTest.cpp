#include "camera/mvg/features/RootSift.h"
#include "camera/mvg/features/SIFT_Anatomy_Image_describer.h"
#include "camera/mvg/features/ScalarRegions.h"
#include "camera/mvg/features/SiftAnatomyDetect.h"
#include "camera/mvg/features/SiftAnatomyKernels.h"

#include "tests/common/TestHelpers.h"

#include <gtest/gtest.h>
#include <opencv2/calib3d.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>

using mvg::features::SIFT_Anatomy_Image_describer;
using mvg::features::SIFT_Regions;

TEST(RootSift, BytesOfHandBuiltVectors)
{
    std::array<float, 128> ones;
    ones.fill(1.0f);
    // 512 sqrt(1 / 128) = 45.25
    EXPECT_EQ(mvg::features::siftDescriptorBytes(ones, true)[7], 45);

    std::array<float, 128> twoLevels;
    for (int i = 0; i < 128; ++i)
        twoLevels[i] = i < 64 ? 1.0f : 2.0f;
    // sum 192: 512 sqrt(1 / 192) = 36.95, 512 sqrt(2 / 192) = 52.26
    const auto twoBytes = mvg::features::siftDescriptorBytes(twoLevels, true);
    EXPECT_EQ(twoBytes[0], 36);
    EXPECT_EQ(twoBytes[127], 52);

    std::array<float, 128> peak;
    peak.fill(1.0f);
    peak[5] = 100.0f;
    // norm 100.63 clamps the peak to 20.13; sum 147.13:
    // 512 sqrt(20.13 / 147.13) = 189.4, 512 sqrt(1 / 147.13) = 42.2
    const auto peakBytes = mvg::features::siftDescriptorBytes(peak, true);
    EXPECT_EQ(peakBytes[5], 189);
    EXPECT_EQ(peakBytes[0], 42);

    std::array<float, 128> single{};
    single[3] = 7.0f;
    // The whole mass in one value would be 512: it saturates instead of wrapping.
    EXPECT_EQ(mvg::features::siftDescriptorBytes(single, true)[3], 255);
    EXPECT_EQ(mvg::features::siftDescriptorBytes(single, true)[4], 0);
}

TEST(SiftDescriber, PresetTable)
{
    struct Row
    {
        SIFT_Anatomy_Image_describer::EDESCRIBER_PRESET preset;
        int firstOctave;
        float peak;
    };
    for (const Row &row : {Row{SIFT_Anatomy_Image_describer::NORMAL_PRESET, 0, 0.04f},
                           Row{SIFT_Anatomy_Image_describer::HIGH_PRESET, 0, 0.01f},
                           Row{SIFT_Anatomy_Image_describer::ULTRA_PRESET, -1, 0.01f}}) {
        SIFT_Anatomy_Image_describer describer;
        ASSERT_TRUE(describer.Set_configuration_preset(row.preset));
        EXPECT_EQ(describer.params().first_octave, row.firstOctave);
        EXPECT_FLOAT_EQ(describer.params().peak_threshold, row.peak);
        EXPECT_EQ(describer.params().num_octaves, 6);
        EXPECT_EQ(describer.params().num_scales, 3);
        EXPECT_FLOAT_EQ(describer.params().edge_threshold, 10.0f);
        EXPECT_TRUE(describer.params().root_sift);
    }
}

TEST(SiftDescriber, FlatImageGivesEmptyRegionsAndRepeatedCallsAgree)
{
    SIFT_Anatomy_Image_describer describer;
    mvg::image::Image<unsigned char> flat(200, 150, true, 128);
    EXPECT_EQ(describer.Describe(flat)->RegionCount(), 0u);
    mvg::image::Image<unsigned char> tiny(5, 5, true, 0);
    EXPECT_EQ(describer.Describe(tiny)->RegionCount(), 0u);

    mvg::image::Image<unsigned char> blobs(160, 120, true, 0);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x)
            blobs(y, x) = static_cast<unsigned char>(127 + 120 * std::sin(x * 0.21) * std::cos(y * 0.17 + x * 0.05));
    const auto first = describer.Describe(blobs);
    const auto second = describer.Describe(blobs);
    const auto &a = static_cast<const SIFT_Regions &>(*first);
    const auto &b = static_cast<const SIFT_Regions &>(*second);
    ASSERT_GT(a.RegionCount(), 0u);
    EXPECT_EQ(a.Features(), b.Features());
    EXPECT_EQ(a.Descriptors(), b.Descriptors());
    EXPECT_EQ(a.Descriptors().size(), a.Features().size());
}

// The upsampled first octave of the ultra preset starts at blur 0.8 input
// pixels and finds keypoints finer than any of the normal preset (whose
// smallest scale is above 1.6 px).
TEST(SiftDescriber, UltraPresetReachesFinerScales)
{
    cv::Mat noise(240, 320, CV_8U);
    cv::setRNGSeed(3);
    cv::randu(noise, 0, 255);
    cv::GaussianBlur(noise, noise, cv::Size(0, 0), 1.2);
    mvg::image::Image<unsigned char> image(noise.cols, noise.rows, false);
    for (int y = 0; y < noise.rows; ++y)
        std::memcpy(&image(y, 0), noise.ptr(y), std::size_t(noise.cols));
    auto smallestScale = [&](SIFT_Anatomy_Image_describer::EDESCRIBER_PRESET preset, std::size_t *count) {
        SIFT_Anatomy_Image_describer describer;
        describer.Set_configuration_preset(preset);
        const auto regions = describer.Describe(image);
        const auto &sift = static_cast<const SIFT_Regions &>(*regions);
        *count = sift.RegionCount();
        float smallest = 1e9f;
        for (const auto &f : sift.Features())
            smallest = std::min(smallest, f.scale());
        return smallest;
    };
    std::size_t normalCount = 0, ultraCount = 0;
    EXPECT_GT(smallestScale(SIFT_Anatomy_Image_describer::NORMAL_PRESET, &normalCount), 1.6f);
    EXPECT_LT(smallestScale(SIFT_Anatomy_Image_describer::ULTRA_PRESET, &ultraCount), 1.2f);
    EXPECT_GT(ultraCount, 2 * normalCount);
}

namespace {

struct Detection
{
    std::vector<cv::Point2f> points;
    cv::Mat descriptors; // CV_32F, one row per point
};

Detection ours(const cv::Mat &grey)
{
    mvg::image::Image<unsigned char> image(grey.cols, grey.rows, false);
    for (int y = 0; y < grey.rows; ++y)
        std::memcpy(&image(y, 0), grey.ptr(y), std::size_t(grey.cols));
    const auto regions = SIFT_Anatomy_Image_describer().Describe(image);
    const auto &sift = static_cast<const SIFT_Regions &>(*regions);
    Detection d;
    d.descriptors = cv::Mat(int(sift.RegionCount()), 128, CV_32F);
    for (std::size_t i = 0; i < sift.RegionCount(); ++i) {
        d.points.emplace_back(sift.Features()[i].x(), sift.Features()[i].y());
        for (int k = 0; k < 128; ++k)
            d.descriptors.at<float>(int(i), k) = sift.Descriptors()[i][std::size_t(k)];
    }
    return d;
}

Detection opencv(const cv::Mat &grey, int count)
{
    std::vector<cv::KeyPoint> keypoints;
    Detection d;
    cv::SIFT::create(count)->detectAndCompute(grey, cv::noArray(), keypoints, d.descriptors);
    for (const auto &k : keypoints)
        d.points.push_back(k.pt);
    return d;
}

struct Quality
{
    double repeatability = 0; // share of keypoints of the first image found again within 2 px
    double localisation = 0;  // mean distance of those, pixels
    int correctMatches = 0;   // ratio-test matches that agree with the homography within 3 px
    double matchPrecision = 0;
};

Quality evaluate(const Detection &a, const Detection &b, const cv::Mat &H, cv::Size size)
{
    std::vector<cv::Point2f> mapped;
    cv::perspectiveTransform(a.points, mapped, H);
    Quality q;
    int visible = 0, found = 0;
    double distanceSum = 0;
    for (const auto &p : mapped) {
        if (p.x < 8 || p.y < 8 || p.x > size.width - 8 || p.y > size.height - 8)
            continue;
        ++visible;
        double best = 1e9;
        for (const auto &r : b.points)
            best = std::min(best, double(cv::norm(p - r)));
        if (best < 2.0) {
            ++found;
            distanceSum += best;
        }
    }
    q.repeatability = visible ? double(found) / visible : 0;
    q.localisation = found ? distanceSum / found : 99;
    std::vector<std::vector<cv::DMatch>> knn;
    cv::BFMatcher(cv::NORM_L2).knnMatch(a.descriptors, b.descriptors, knn, 2);
    int kept = 0;
    for (const auto &m : knn) {
        if (m.size() < 2 || m[0].distance >= 0.8f * m[1].distance)
            continue;
        ++kept;
        if (cv::norm(mapped[std::size_t(m[0].queryIdx)] - b.points[std::size_t(m[0].trainIdx)]) < 3.0)
            ++q.correctMatches;
    }
    q.matchPrecision = kept ? double(q.correctMatches) / kept : 0;
    return q;
}

} // namespace

// Views of a plane (a photo) under known homographies: repeatability,
// localisation and matching close to OpenCV's SIFT at the same keypoint count.
TEST(SiftDescriber, RepeatabilityUnderHomographiesMatchesOpenCv)
{
    const QString path = korvenda::test::sharedDataPath("photos/lund/images/01.jpg");
    if (path.isEmpty())
        GTEST_SKIP() << "shared photo lund/01.jpg is missing";
    cv::Mat full = cv::imread(path.toStdString(), cv::IMREAD_GRAYSCALE);
    ASSERT_FALSE(full.empty());
    cv::Mat grey;
    cv::resize(full, grey, cv::Size(640, full.rows * 640 / full.cols), 0, 0, cv::INTER_AREA);

    const cv::Point2f centre(grey.cols / 2.0f, grey.rows / 2.0f);
    struct Warp
    {
        const char *name;
        cv::Mat H;
    };
    cv::Mat rotation = cv::Mat::eye(3, 3, CV_64F);
    cv::getRotationMatrix2D(centre, 30.0, 1.0).copyTo(rotation.rowRange(0, 2));
    cv::Mat zoom = cv::Mat::eye(3, 3, CV_64F);
    cv::getRotationMatrix2D(centre, -10.0, 0.7).copyTo(zoom.rowRange(0, 2));
    const std::vector<cv::Point2f> from = {{0, 0}, {float(grey.cols), 0}, {float(grey.cols), float(grey.rows)}, {0, float(grey.rows)}};
    const std::vector<cv::Point2f> to = {{40, 20}, {float(grey.cols) - 10, 50}, {float(grey.cols) - 60, float(grey.rows) - 5}, {15, float(grey.rows) - 40}};
    const Warp warps[] = {{"rotation 30", rotation}, {"zoom 0.7", zoom}, {"perspective", cv::getPerspectiveTransform(from, to)}};

    const Detection ours1 = ours(grey);
    ASSERT_GT(ours1.points.size(), 200u);
    const Detection cv1 = opencv(grey, int(ours1.points.size()));
    for (const Warp &w : warps) {
        SCOPED_TRACE(w.name);
        cv::Mat warped;
        cv::warpPerspective(grey, warped, w.H, grey.size(), cv::INTER_LINEAR);
        const Detection ours2 = ours(warped);
        const Detection cv2 = opencv(warped, int(ours2.points.size()));
        const Quality q = evaluate(ours1, ours2, w.H, grey.size());
        const Quality r = evaluate(cv1, cv2, w.H, grey.size());
        EXPECT_GE(q.repeatability, 0.85 * r.repeatability) << q.repeatability << " vs " << r.repeatability;
        EXPECT_LE(q.localisation, r.localisation + 0.15) << q.localisation << " vs " << r.localisation;
        EXPECT_GE(q.correctMatches, int(0.8 * r.correctMatches)) << q.correctMatches << " vs " << r.correctMatches;
        EXPECT_GE(q.matchPrecision, r.matchPrecision - 0.07) << q.matchPrecision << " vs " << r.matchPrecision;
    }
}

// The stages the CPU describer and the GPU extractor share: on a ramp rising
// along 30 degrees the keypoint has one orientation, 30 degrees, and its
// descriptor holds the gradient in bin 0 (along the orientation) of every cell.
TEST(SiftAnatomyKernels, RampOrientationAndDescriptor)
{
    const float theta = 30.0f * 3.14159265f / 180.0f;
    mvg::image::Image<float> plane(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            plane(y, x) = 0.01f * (std::cos(theta) * x + std::sin(theta) * y);
    const mvg::features::anatomy::PlaneView view{plane.data(), 64, 64, 64};
    float thetas[mvg::features::anatomy::kOriBins];
    ASSERT_EQ(mvg::features::anatomy::orientations(view, 32.0f, 32.0f, 2.0f, thetas), 1);
    EXPECT_NEAR(thetas[0], theta, 0.02f);
    float descr[128];
    mvg::features::anatomy::describe(view, 32.0f, 32.0f, 2.0f, thetas[0], descr);
    float inBinZero = 0.0f, total = 0.0f;
    for (int k = 0; k < 128; ++k) {
        total += descr[k];
        inBinZero += (k % 8 == 0 || k % 8 == 7) ? descr[k] : 0.0f;
    }
    EXPECT_GT(inBinZero, 0.95f * total);
    for (int cell = 0; cell < 16; ++cell)
        EXPECT_GT(descr[cell * 8], 0.0f) << cell;
}

namespace {

// A difference-of-Gaussian stack of 4 images of 12 x 12 holding
// peak - a ((x - x0)^2 + b (y - y0)^2 + (s - s0)^2): a quadratic, so one
// refinement step from any pixel lands on (x0, y0, s0).
std::vector<float> quadraticStack(float peak, float b, float x0, float y0, float s0)
{
    std::vector<float> data(4 * 12 * 12);
    for (int s = 0; s < 4; ++s)
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 12; ++x)
                data[(s * 12 + y) * 12 + x] =
                    peak - 0.01f * ((x - x0) * (x - x0) + b * (y - y0) * (y - y0) + (s - s0) * (s - s0));
    return data;
}

} // namespace

TEST(SiftAnatomyDetect, RefinementOfQuadraticPeaks)
{
    namespace anatomy = mvg::features::anatomy;
    struct Row
    {
        const char *name;
        float peak, b, x0, y0, s0;
        int x, y, s;
        bool accepted;
    };
    const Row rows[] = {
        {"peak beside the pixel", 0.5f, 1.0f, 5.3f, 4.8f, 1.2f, 5, 5, 1, true},
        {"peak one pixel over: one move first", 0.5f, 1.0f, 6.4f, 4.8f, 1.2f, 5, 5, 1, true},
        {"minimum", -0.5f, -1.0f, 5.3f, 4.8f, 1.2f, 5, 5, 1, false}, // a saddle in x, y: on an edge
        {"ridge: curvature ratio 100", 0.5f, 0.01f, 5.3f, 4.8f, 1.2f, 5, 5, 1, false},
        {"contrast below the threshold", 0.005f, 1.0f, 5.3f, 4.8f, 1.2f, 5, 5, 1, false},
        {"drifts out of the image", 0.5f, 1.0f, 12.5f, 4.8f, 1.2f, 9, 5, 1, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<float> data = quadraticStack(row.peak, row.b, row.x0, row.y0, row.s0);
        const anatomy::DogStack dog{data.data(), 12, 12, 12, 144};
        anatomy::Extremum e{};
        const bool accepted = anatomy::refine(dog, row.s, row.x, row.y, 2, 0.01f, 10.0f, e);
        EXPECT_EQ(accepted, row.accepted);
        if (accepted) {
            EXPECT_NEAR(e.x, row.x0, 1e-4f);
            EXPECT_NEAR(e.y, row.y0, 1e-4f);
            EXPECT_NEAR(e.scale, row.s0, 1e-4f);
            EXPECT_EQ(e.s, 1);
            EXPECT_EQ(anatomy::describedLevel(e.scale, 2), 1);
        }
    }
}

TEST(SiftAnatomyDetect, CandidatesAndSeed)
{
    namespace anatomy = mvg::features::anatomy;
    std::vector<float> data = quadraticStack(0.5f, 1.0f, 5.0f, 5.0f, 1.0f);
    const anatomy::DogStack dog{data.data(), 12, 12, 12, 144};
    EXPECT_TRUE(anatomy::isCandidate(dog, 1, 5, 5, 0.01f));
    EXPECT_FALSE(anatomy::isCandidate(dog, 1, 6, 5, 0.01f)); // a neighbour is larger
    EXPECT_FALSE(anatomy::isCandidate(dog, 1, 5, 5, 0.7f));  // below 0.8 of the threshold
    data[(2 * 12 + 5) * 12 + 5] = 0.5f;                     // a tie above: no strict extremum
    EXPECT_FALSE(anatomy::isCandidate(dog, 1, 5, 5, 0.01f));

    // The seed of a doubled image samples between pixels; d = 0 reads value / 255.
    const unsigned char image[] = {0, 255, 51, 102};
    struct Row
    {
        float factor;
        int x, y;
        float value;
    };
    for (const Row &row : {Row{1.0f, 1, 0, 1.0f}, Row{1.0f, 0, 1, 0.2f}, Row{0.5f, 1, 0, 0.5f},
                           Row{0.5f, 1, 1, 0.5f * (0.5f + 0.3f)}, Row{0.5f, 3, 3, 0.4f}, Row{2.0f, 0, 0, 0.0f}})
        EXPECT_NEAR(anatomy::seedSample(image, 2, 2, row.factor, row.x, row.y), row.value, 1e-6f)
            << row.factor << " " << row.x << " " << row.y;

    // The scale-space plan: 6 octaves at most, none below 12 pixels.
    EXPECT_EQ(anatomy::octaveCount(11, 500, 6), 0);
    EXPECT_EQ(anatomy::octaveCount(12, 12, 6), 1);
    EXPECT_EQ(anatomy::octaveCount(48, 100, 6), 3);
    EXPECT_EQ(anatomy::octaveCount(5472, 3648, 6), 6);
    EXPECT_NEAR(anatomy::seedBlur(1.0f), std::sqrt(1.6f * 1.6f - 0.25f), 1e-6f);
    EXPECT_NEAR(anatomy::seedBlur(0.5f), std::sqrt(1.6f * 1.6f - 1.0f), 1e-6f);
    // Levels s - 1 and s combine to the blur 1.6 x 2^(s / 3).
    for (int s = 1; s < 6; ++s) {
        const float before = 1.6f * std::pow(2.0f, (s - 1) / 3.0f);
        const float inc = anatomy::levelIncrement(s, 3);
        EXPECT_NEAR(std::sqrt(before * before + inc * inc), 1.6f * std::pow(2.0f, s / 3.0f), 1e-5f);
    }
}
