// TBB before Qt: Qt's emit macro breaks its headers.
#include <tbb/task_arena.h>

#include "model/DofManipulation.h"

#include "core/Approximator.h"
#include "tests/common/TestHelpers.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

namespace {

using korvenda::test::TempDir;

class DofBlending : public testing::Test
{
protected:
    // Writes a piece and its mask; returns their index.
    std::size_t addPiece(const cv::Mat &image, const cv::Mat &mask, QPoint corner)
    {
        const std::size_t n = images.size();
        images.push_back(folder.filePath(QStringLiteral("%1_img.png").arg(n)));
        masks.push_back(folder.filePath(QStringLiteral("%1_mask.png").arg(n)));
        EXPECT_TRUE(cv::imwrite(images.back().toStdString(), image));
        EXPECT_TRUE(cv::imwrite(masks.back().toStdString(), mask));
        corners.push_back(corner);
        sizes.emplace_back(image.cols, image.rows);
        gains.push_back(1.0);
        return n;
    }

    TempDir folder;
    Approximator::Run run;
    std::vector<QString> images;
    std::vector<QString> masks;
    std::vector<QPoint> corners;
    std::vector<QSize> sizes;
    std::vector<double> gains;
};

// A bright texture with detail at every scale, fixed seed. OpenCV pulls
// gains towards 1 with a weight that matters less the brighter the overlap.
cv::Mat texture(int width, int height)
{
    cv::Mat noise(height / 8, width / 8, CV_8UC3);
    cv::RNG rng(7);
    rng.fill(noise, cv::RNG::UNIFORM, 190, 250);
    cv::Mat image;
    cv::resize(noise, image, cv::Size(width, height), 0, 0, cv::INTER_CUBIC);
    return image;
}

TEST_F(DofBlending, OnePieceIsReproducedWithAlphaOnlyUnderItsMask)
{
    cv::Mat image(160, 200, CV_8UC3, cv::Scalar(30, 90, 150));
    cv::Mat mask = cv::Mat::zeros(160, 200, CV_8UC1);
    mask(cv::Rect(10, 5, 170, 140)).setTo(255);
    addPiece(image, mask, QPoint(7, 3));
    cv::Mat result;
    DofManipulation::blend(images, masks, corners, sizes, gains, 5.0, false, result, run.root());
    ASSERT_EQ(result.type(), CV_8UC4);
    ASSERT_EQ(result.size(), cv::Size(200, 160));
    // The pyramid (five bands) softens colours within about 32 pixels of the
    // mask border; further inside they are the piece's.
    cv::Mat inner;
    cv::erode(mask, inner, cv::Mat(), cv::Point(-1, -1), 40);
    ASSERT_GT(cv::countNonZero(inner), 1000);
    for (int y = 0; y < 160; ++y) {
        for (int x = 0; x < 200; ++x) {
            const cv::Vec4b p = result.at<cv::Vec4b>(y, x);
            if (inner.at<std::uint8_t>(y, x)) {
                EXPECT_NEAR(p[0], 30, 1);
                EXPECT_NEAR(p[1], 90, 1);
                EXPECT_NEAR(p[2], 150, 1);
            }
            if (mask.at<std::uint8_t>(y, x))
                ASSERT_EQ(p[3], 255);
            else
                ASSERT_EQ(p, cv::Vec4b(0, 0, 0, 0)) << x << ", " << y;
        }
    }
}

TEST_F(DofBlending, AlphaFollowsEachPieceCorner)
{
    cv::Mat image(20, 100, CV_8UC3, cv::Scalar(100, 100, 100));
    cv::Mat empty = cv::Mat::zeros(20, 100, CV_8UC1);
    cv::Mat corner = empty.clone();
    corner.at<std::uint8_t>(0, 0) = 255;
    addPiece(image, empty, QPoint(100, 50));
    addPiece(image, corner, QPoint(300, 50));
    cv::Mat result;
    DofManipulation::blend(images, masks, corners, sizes, gains, 5.0, true, result, run.root());
    ASSERT_EQ(result.size(), cv::Size(300, 20));
    EXPECT_EQ(result.at<cv::Vec4b>(0, 200)[3], 255);
    EXPECT_EQ(cv::countNonZero(result.reshape(1, int(result.total())).col(3)), 1);
}

struct GainCase
{
    int value;
    double gain;
    int expected;
};

TEST(DofApplyGain, RoundsAndSaturates)
{
    for (const GainCase &c : {GainCase{200, 0.5, 100}, GainCase{250, 1.2, 255}, GainCase{201, 1.0, 201},
                              GainCase{3, 0.5, 2}}) {
        cv::Mat image(2, 2, CV_8UC3, cv::Scalar::all(c.value));
        DofManipulation::applyGain(image, c.gain);
        EXPECT_EQ(image.at<cv::Vec3b>(1, 1), cv::Vec3b::all(std::uint8_t(c.expected))) << c.value << " x " << c.gain;
    }
    // On signed 16-bit data the feather path keeps values above 255.
    cv::Mat wide(1, 1, CV_16SC3, cv::Scalar::all(250));
    DofManipulation::applyGain(wide, 1.2);
    EXPECT_EQ(wide.at<cv::Vec3s>(0, 0)[0], 300);
}

TEST_F(DofBlending, GainsApplyBeforeBlending)
{
    cv::Mat image(16, 16, CV_8UC3, cv::Scalar::all(200));
    addPiece(image, cv::Mat(16, 16, CV_8UC1, cv::Scalar(255)), QPoint(0, 0));
    gains[0] = 0.5;
    cv::Mat result;
    DofManipulation::blend(images, masks, corners, sizes, gains, 4.0, false, result, run.root());
    EXPECT_NEAR(result.at<cv::Vec4b>(8, 8)[1], 100, 1);
}

TEST_F(DofBlending, NothingToBlendLeavesTheResultAlone)
{
    cv::Mat result(3, 3, CV_8UC1, cv::Scalar(9));
    DofManipulation::blend(images, masks, corners, sizes, gains, 4.0, false, result, run.root());
    EXPECT_EQ(result.at<std::uint8_t>(1, 1), 9);
    EXPECT_FALSE(run.root().castDone());
    EXPECT_TRUE(DofManipulation::compensateExposure(images, masks, corners, sizes, run.root()).empty());
}

TEST_F(DofBlending, StopBeforeAPieceKeepsTheResult)
{
    addPiece(cv::Mat(8, 8, CV_8UC3, cv::Scalar::all(1)), cv::Mat(8, 8, CV_8UC1, cv::Scalar(255)), QPoint(0, 0));
    run.control().stop();
    cv::Mat result(1, 1, CV_8UC1, cv::Scalar(4));
    try {
        DofManipulation::blend(images, masks, corners, sizes, gains, 4.0, false, result, run.root());
        FAIL() << "no stop";
    } catch (const std::runtime_error &error) {
        EXPECT_STREQ(error.what(), "Process stopped by user");
    }
    EXPECT_EQ(result.at<std::uint8_t>(0, 0), 4);
}

TEST(DofExposure, WorkScaleKeepsAboutAMillionPixels)
{
    EXPECT_DOUBLE_EQ(DofManipulation::exposureWorkScale({QSize(2000, 2000), QSize(2000, 2000)}), 0.5);
    EXPECT_DOUBLE_EQ(DofManipulation::exposureWorkScale({QSize(500, 400)}), 1.0);
}

TEST_F(DofBlending, OnePieceHasGainOneWithoutReading)
{
    images.push_back(QStringLiteral("/no/such/file.png"));
    masks.push_back(QStringLiteral("/no/such/mask.png"));
    corners.emplace_back(0, 0);
    sizes.emplace_back(10, 10);
    EXPECT_EQ(DofManipulation::compensateExposure(images, masks, corners, sizes, run.root()),
              std::vector<double>{1.0});
}

TEST_F(DofBlending, OverlappingPiecesOfOneTextureGetTheDarkeningAsGainRatio)
{
    const cv::Mat scene = texture(400, 200);
    const cv::Rect left(0, 0, 260, 200);
    const cv::Rect right(140, 0, 260, 200);
    cv::Mat dark;
    scene(right).convertTo(dark, CV_8UC3, 1.0 / 1.3);
    const cv::Mat full(200, 260, CV_8UC1, cv::Scalar(255));
    addPiece(scene(left).clone(), full, QPoint(0, 0));
    addPiece(dark, full, QPoint(140, 0));
    const std::vector<double> found = DofManipulation::compensateExposure(images, masks, corners, sizes, run.root());
    ASSERT_EQ(found.size(), 2u);
    EXPECT_NEAR(found[1] / found[0], 1.3, 1.3 * 0.02);
}

// Pieces are decoded a batch per core at a time: the blend and the gains
// must not depend on how many pieces are in flight.
TEST_F(DofBlending, ResultsDoNotDependOnTheThreadCount)
{
    const cv::Mat scene = texture(480, 320);
    for (int i = 0; i < 7; ++i) {
        const cv::Rect area((i % 4) * 80, (i / 4) * 100, 220, 200);
        cv::Mat piece;
        scene(area).convertTo(piece, CV_8UC3, 1.0 - 0.04 * i);
        cv::Mat mask(area.size(), CV_8UC1, cv::Scalar(0));
        cv::circle(mask, cv::Point(110, 100), 90 + 3 * i, cv::Scalar(255), cv::FILLED);
        addPiece(piece, mask, QPoint(area.x, area.y));
        gains.back() = 1.0 + 0.03 * i;
    }
    for (const bool feather : {false, true}) {
        SCOPED_TRACE(feather ? "feather" : "multi-band");
        cv::Mat results[2];
        std::vector<double> found[2];
        const int threads[2] = {1, 4};
        for (int k = 0; k < 2; ++k) {
            Approximator::Run blendRun;
            Approximator::Run gainRun;
            tbb::task_arena arena(threads[k]);
            arena.execute([&] {
                DofManipulation::blend(images, masks, corners, sizes, gains, 4.0, feather, results[k],
                                       blendRun.root());
                found[k] = DofManipulation::compensateExposure(images, masks, corners, sizes, gainRun.root());
            });
        }
        ASSERT_FALSE(results[0].empty());
        ASSERT_EQ(results[0].size(), results[1].size());
        EXPECT_EQ(cv::norm(results[0], results[1], cv::NORM_INF), 0.0);
        EXPECT_EQ(found[0], found[1]);
    }
}

TEST_F(DofBlending, GainsRewriteFilesUntilOneIsMissing)
{
    addPiece(cv::Mat(4, 4, CV_8UC3, cv::Scalar::all(200)), cv::Mat(4, 4, CV_8UC1, cv::Scalar(255)), QPoint(0, 0));
    addPiece(cv::Mat(4, 4, CV_8UC3, cv::Scalar::all(200)), cv::Mat(4, 4, CV_8UC1, cv::Scalar(255)), QPoint(0, 0));
    EXPECT_THROW(DofManipulation::applyGainsToFiles(images, {0.5}), std::out_of_range);
    EXPECT_EQ(cv::imread(images[0].toStdString()).at<cv::Vec3b>(0, 0)[0], 100);
    EXPECT_EQ(cv::imread(images[1].toStdString()).at<cv::Vec3b>(0, 0)[0], 200);
    EXPECT_THROW(DofManipulation::applyGainsToFiles({folder.filePath(QStringLiteral("none.png"))}, {1.0}),
                 std::runtime_error);
}

} // namespace
