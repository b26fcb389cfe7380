#include "SyntheticVideo.h"

#include "align/extraction/FrameStrategies.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ImageExtraction;

namespace {

std::vector<unsigned long> firstCalls(ImageExtractorStrategy &strategy, int count)
{
    std::vector<unsigned long> frames;
    for (int i = 0; i < count; ++i)
        frames.push_back(strategy.nextFrame(0));
    return frames;
}

} // namespace

TEST(FrameStrategies, NthFrameEveryThirtiethOfAHundred)
{
    NthFrame strategy;
    strategy.setVideoInfo({25.0, 100, true, QStringLiteral("v.nut")});
    strategy.setN(30);
    EXPECT_EQ(strategy.expectedFrameCount(), 4);
    EXPECT_EQ(firstCalls(strategy, 5), (std::vector<unsigned long>{0, 30, 60, 90, 120}));

    NthFrame every;
    every.setVideoInfo({25.0, 100, true, QStringLiteral("v.nut")});
    EXPECT_EQ(every.expectedFrameCount(), 100);
    EXPECT_EQ(firstCalls(every, 3), (std::vector<unsigned long>{0, 1, 2}));
}

TEST(FrameStrategies, FpsTenOfNtsc)
{
    Fps strategy;
    strategy.setVideoInfo({29.97, 300, true, QStringLiteral("v.nut")});
    strategy.setFps(10.0);
    EXPECT_NEAR(strategy.fps(), 10.0, 1e-12);
    EXPECT_EQ(strategy.expectedFrameCount(), 101);
    EXPECT_EQ(firstCalls(strategy, 11), (std::vector<unsigned long>{0, 2, 5, 8, 11, 14, 17, 20, 23, 26, 29}));

    Fps faster;
    faster.setVideoInfo({29.97, 300, true, QStringLiteral("v.nut")});
    faster.setFps(60.0);
    EXPECT_NEAR(faster.fps(), 29.97, 1e-12);
    EXPECT_EQ(firstCalls(faster, 3), (std::vector<unsigned long>{0, 1, 2}));
}

TEST(FrameStrategies, PassThroughBatch)
{
    NthFrame strategy;
    const Frame frame{7, std::make_shared<QImage>()};
    const FrameBatch batch = strategy.processFrame(frame);
    ASSERT_EQ(batch.size(), 1u);
    EXPECT_EQ(batch[0].first, 7u);
    EXPECT_EQ(batch[0].second, frame.second);
    EXPECT_TRUE(strategy.flush().empty());
}

TEST(FrameStrategies, TelemetryNearestFramesOnce)
{
    QTemporaryDir dir;
    SyntheticVideo video;
    video.format = "mpegts";
    video.frames = 10;
    video.rateNumerator = 10;
    video.rateDenominator = 1;
    // The container shifts all stamps alike; records are placed relative to
    // the first frame's time below.
    const QString path = dir.filePath(QStringLiteral("track.ts"));
    video.write(path);
    const double origin = readFrameTimes(path).at(0);
    video.dataStreams = {{{origin - 5.0, "1 1 1"},
                          {origin + 0.31, "2 2 2"},
                          {origin + 0.29, "3 3 3"},
                          {origin + 0.52, "4 4 4"},
                          {origin + 50.0, "5 5 5"}}};
    video.write(path);

    Telemetry strategy;
    strategy.setVideoInfo({10.0, 10, true, path});
    EXPECT_EQ(strategy.expectedFrameCount(), 5);
    // Before the first frame: frame 0; 0.29 s and 0.31 s both nearest frame 3,
    // which is read once; after the last frame: frame 9.
    EXPECT_EQ(firstCalls(strategy, 5), (std::vector<unsigned long>{0, 3, 5, 9, EndOfFrames}));

    Telemetry empty;
    empty.setVideoInfo({});
    EXPECT_EQ(empty.expectedFrameCount(), 0);
    EXPECT_EQ(empty.nextFrame(0), EndOfFrames);
}
