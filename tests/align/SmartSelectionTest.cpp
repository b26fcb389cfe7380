#include "SyntheticVideo.h"

#include "align/extraction/ImageExtractor.h"
#include "align/extraction/SmartController.h"
#include "align/extraction/SmartScores.h"
#include "core/Approximator.h"

#include <opencv2/imgproc.hpp>

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>
#include <set>

using namespace ImageExtraction;

namespace {

constexpr int width = 320;
constexpr int height = 240;
constexpr int step = 8; // pixels the camera moves per frame
constexpr int frameCount = 48;
const std::set<int> blurred = {8, 16};

// A ground texture of blobs at several scales, seen by a camera flying along
// it at constant height: frame i is the window starting at step x i, so two
// frames d apart overlap by 1 - step d / width.
cv::Mat groundTexture()
{
    std::mt19937 random(11);
    cv::Mat texture(height, width + step * frameCount, CV_32F, cv::Scalar(0));
    for (int scale : {4, 12, 32}) {
        cv::Mat noise(texture.rows / scale + 2, texture.cols / scale + 2, CV_32F);
        std::uniform_real_distribution<float> value(0.f, 1.f);
        for (int y = 0; y < noise.rows; ++y)
            for (int x = 0; x < noise.cols; ++x)
                noise.at<float>(y, x) = value(random);
        cv::Mat large;
        cv::resize(noise, large, cv::Size(), scale, scale, cv::INTER_CUBIC);
        texture += large(cv::Rect(0, 0, texture.cols, texture.rows));
    }
    cv::Mat bytes;
    texture.convertTo(bytes, CV_8U, 255.0 / 3.0);
    cv::Mat colour;
    cv::cvtColor(bytes, colour, cv::COLOR_GRAY2BGR);
    return colour;
}

cv::Mat flightFrame(const cv::Mat &ground, int i)
{
    cv::Mat frame = ground(cv::Rect(step * i, 0, width, height)).clone();
    if (blurred.count(i))
        cv::GaussianBlur(frame, frame, cv::Size(0, 0), 6.0);
    return frame;
}

std::vector<int> keptIndices(const std::vector<FrameData> &frames)
{
    std::vector<int> indices;
    for (const FrameData &frame : frames)
        indices.push_back(QFileInfo(frame.path).completeBaseName().section(QLatin1Char('-'), -1).toInt());
    return indices;
}

class SmartSelectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const cv::Mat ground = groundTexture();
        SyntheticVideo video;
        video.format = "mov";
        video.width = width;
        video.height = height;
        video.frames = frameCount;
        video.rateNumerator = 25;
        video.rateDenominator = 1;
        video.frame = [&ground](int i) { return flightFrame(ground, i); };
        path = dir.filePath(QStringLiteral("flight.mov"));
        video.write(path);
    }

    QTemporaryDir dir;
    QString path;
};

} // namespace

TEST_F(SmartSelectionTest, KeepsFramesAtTheWantedOverlap)
{
    ImageExtractor extractor;
    ASSERT_TRUE(extractor.open(path).valid);
    auto strategy = std::make_shared<Smart>(SmartAlgorithm::defaultParameters);
    strategy->setCudaDevices({0}); // no usable device here: the processor extracts
    extractor.setStrategy(strategy);
    EXPECT_EQ(strategy->expectedFrameCount(), frameCount);
    extractor.setOutputDirectory(dir.filePath(QStringLiteral("frames")));

    Approximator::Run run;
    const std::vector<int> kept = keptIndices(extractor.run(&run.root()));
    ASSERT_GE(kept.size(), 4u) << ::testing::PrintToString(kept);
    EXPECT_EQ(kept.front(), 0);
    for (std::size_t k = 1; k < kept.size(); ++k) {
        const int previous = kept[k - 1];
        const int current = kept[k];
        EXPECT_GT(current, previous);
        const double truth = 1.0 - double(step * (current - previous)) / width;
        // The last choice may be cut short by the end of the video.
        if (k + 1 < kept.size()) {
            EXPECT_NEAR(truth, 0.8, 0.08) << previous << " -> " << current;
        }
    }
    for (int index : kept)
        EXPECT_EQ(blurred.count(index), 0u) << "blurred frame " << index << " kept: " << ::testing::PrintToString(kept);
    // The video ends 47 frames in: the last choice comes within one spacing of it.
    EXPECT_GE(kept.back(), frameCount - 1 - 10);
}

TEST_F(SmartSelectionTest, Stops)
{
    ImageExtractor extractor;
    extractor.open(path);
    extractor.setStrategy(std::make_shared<Smart>(SmartAlgorithm::defaultParameters));
    extractor.setOutputDirectory(dir.filePath(QStringLiteral("frames")));
    Approximator::Run run;
    run.control().stop();
    EXPECT_THROW(extractor.run(&run.root()), std::runtime_error);
}
