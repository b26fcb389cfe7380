#include "SyntheticVideo.h"

#include "align/extraction/FrameStrategies.h"
#include "align/extraction/ImageExtractor.h"
#include "core/Approximator.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

using namespace ImageExtraction;

namespace {

// Frame i shows its index in binary: 8 columns of 8 pixels, white for a set bit.
cv::Mat indexColour(int i)
{
    cv::Mat picture(48, 64, CV_8UC3, cv::Scalar(0, 0, 0));
    for (int bit = 0; bit < 8; ++bit)
        if (i & (1 << bit))
            picture(cv::Rect(8 * bit, 0, 8, 48)).setTo(cv::Scalar(255, 255, 255));
    return picture;
}

int decodedIndex(const QString &path)
{
    const QImage image(path);
    int index = 0;
    for (int bit = 0; bit < 8; ++bit)
        if (qGray(image.pixel(8 * bit + 4, 24)) > 128)
            index |= 1 << bit;
    return index;
}

class ImageExtractorTest : public ::testing::TestWithParam<std::string>
{
protected:
    void SetUp() override
    {
        SyntheticVideo video;
        video.format = GetParam();
        video.frames = 100;
        video.rateNumerator = 25;
        video.rateDenominator = 1;
        video.frame = indexColour;
        video.creationTime = "2023-05-04T10:00:10Z";
        std::vector<std::pair<double, std::string>> telemetry;
        for (int i = 0; i < 8; ++i)
            telemetry.emplace_back(0.5 * i, QStringLiteral("46.%1 14.5 300").arg(i).toStdString());
        video.dataStreams = {telemetry};
        path = dir.filePath(QStringLiteral("flight.") + QString::fromStdString(video.format));
        video.write(path);
        output = dir.filePath(QStringLiteral("out/frames"));
    }

    QTemporaryDir dir;
    QString path;
    QString output;
};

} // namespace

TEST_P(ImageExtractorTest, EveryThirtiethFrame)
{
    ImageExtractor extractor;
    const VideoInfo &info = extractor.open(path);
    ASSERT_TRUE(info.valid);
    EXPECT_EQ(info.frameCount, 100);
    EXPECT_NEAR(info.fps, 25.0, 1e-9);
    auto strategy = std::make_shared<NthFrame>();
    strategy->setN(30);
    extractor.setStrategy(strategy);
    extractor.setOutputDirectory(output);

    Approximator::Run run;
    const std::vector<FrameData> frames = extractor.run(&run.root());
    ASSERT_EQ(frames.size(), 4u);
    const int expected[] = {0, 30, 60, 90};
    for (std::size_t k = 0; k < frames.size(); ++k) {
        EXPECT_EQ(frames[k].path, QDir(output).filePath(frameFileName(path, expected[k])));
        EXPECT_EQ(decodedIndex(frames[k].path), expected[k]) << k;
    }
    // Telemetry runs from 0 to 3.5 s, so only the first two frames have a pose.
    EXPECT_TRUE(frames[0].pose);
    EXPECT_TRUE(frames[1].pose);
    EXPECT_FALSE(frames[3].pose);
}

TEST_P(ImageExtractorTest, TelemetryFramesCarryTheirRecords)
{
    ImageExtractor extractor;
    extractor.setStrategy(std::make_shared<Telemetry>());
    extractor.open(path);
    extractor.setOutputDirectory(output);
    const std::vector<FrameData> frames = extractor.run(nullptr);
    ASSERT_EQ(frames.size(), 8u);
    for (std::size_t k = 0; k < frames.size(); ++k) {
        ASSERT_TRUE(frames[k].pose) << k;
        EXPECT_EQ(frames[k].pose->viewId, k);
        // Records every 0.5 s, frames every 0.04 s: a record half-way between
        // two frames takes the earlier one, whose pose is interpolated (the
        // latitude grows by 0.2 a second).
        const int index = int(12.5 * double(k));
        EXPECT_EQ(decodedIndex(frames[k].path), index) << k;
        EXPECT_NEAR(frames[k].pose->position.x(), 46.0 + 0.2 * 0.04 * index, 1e-9);
    }
}

// OpenCV's reader takes the frame rate from the container's average rate,
// which NUT and MPEG-TS do not carry; QuickTime does.
INSTANTIATE_TEST_SUITE_P(Formats, ImageExtractorTest, ::testing::Values("mov"));

TEST(ImageExtractor, NothingWithoutStrategyOrVideo)
{
    QTemporaryDir dir;
    const QString output = dir.filePath(QStringLiteral("out"));
    ImageExtractor extractor;
    extractor.setOutputDirectory(output);
    EXPECT_TRUE(extractor.run(nullptr).empty());
    extractor.setStrategy(std::make_shared<NthFrame>());
    const QString notVideo = dir.filePath(QStringLiteral("x.mp4"));
    QFile file(notVideo);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("nothing");
    file.close();
    EXPECT_FALSE(extractor.open(notVideo).valid);
    EXPECT_TRUE(extractor.run(nullptr).empty());
    EXPECT_FALSE(QDir(output).exists());
}

TEST(ImageExtractor, OutputFolderAndStop)
{
    QTemporaryDir dir;
    SyntheticVideo video;
    video.frames = 5;
    const QString path = dir.filePath(QStringLiteral("v.nut"));
    video.write(path);
    const QString blocker = dir.filePath(QStringLiteral("file"));
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    ImageExtractor extractor;
    extractor.open(path);
    extractor.setStrategy(std::make_shared<NthFrame>());
    extractor.setOutputDirectory(blocker + QStringLiteral("/below"));
    try {
        extractor.run(nullptr);
        FAIL() << "no exception";
    } catch (const std::runtime_error &error) {
        EXPECT_EQ(std::string(error.what()), "Could not create the output folder.");
    }

    extractor.setOutputDirectory(dir.filePath(QStringLiteral("out")));
    Approximator::Run run;
    run.control().stop();
    try {
        extractor.run(&run.root());
        FAIL() << "no exception";
    } catch (const std::runtime_error &error) {
        EXPECT_EQ(std::string(error.what()), "Process stopped by user");
    }
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("out"))).entryList(QDir::Files).isEmpty());
}

TEST(ImageExtractor, UnknownFrameCountReadsToTheEndAndPauses)
{
    QTemporaryDir dir;
    SyntheticVideo video;
    video.format = "mov";
    video.frames = 5;
    video.rateNumerator = 25;
    video.rateDenominator = 1;
    const QString path = dir.filePath(QStringLiteral("v.mov"));
    video.write(path);
    const QString output = dir.filePath(QStringLiteral("out"));

    ImageExtractor extractor;
    extractor.open(path);
    // A source that cannot tell its length is read until a read fails.
    extractor.videoInfo().frameCount = 0;
    extractor.setStrategy(std::make_shared<NthFrame>());
    extractor.setOutputDirectory(output);
    Approximator::Run run;
    run.control().pause();
    std::vector<FrameData> frames;
    std::thread worker([&] { frames = extractor.run(&run.root()); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(QDir(output).entryList(QDir::Files).isEmpty());
    run.control().resume();
    worker.join();
    EXPECT_EQ(frames.size(), 5u);
}
