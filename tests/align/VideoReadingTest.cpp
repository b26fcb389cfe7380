#include "SyntheticVideo.h"

#include "align/extraction/VideoReading.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace ImageExtraction;

namespace {

struct TelemetryTextCase
{
    const char *text;
    bool counts;
    double x, y, z;
    double horizontal, vertical;
    double yaw, pitch, roll;
};

} // namespace

TEST(VideoReading, TelemetryTextParts)
{
    const TelemetryTextCase cases[] = {
        {"46.05 14.50 310.2", true, 46.05, 14.50, 310.2, 0, 0, 0, 0, 0},
        {"46.05 14.50 310.2 0.02 0.03 90 -45 0", true, 46.05, 14.50, 310.2, 0.02, 0.03, 90, -45, 0},
        {"46.05 14.50 310.2 0.02 0.03 90", true, 46.05, 14.50, 310.2, 0.02, 0.03, 0, 0, 0},
        {"46.05 14.50 310.2 x", true, 46.05, 14.50, 310.2, 0, 0, 0, 0, 0},
        {"46.05 14.50 310.2 x 0.03", false, 0, 0, 0, 0, 0, 0, 0, 0},
        {"46.05  14.50 310.2", false, 0, 0, 0, 0, 0, 0, 0, 0},
        {"46.05 14.50", false, 0, 0, 0, 0, 0, 0, 0, 0},
        {"46.05 14.50 310.2 0.02 0.03 90 -45 y", false, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        PosePrior prior;
        ASSERT_EQ(parseTelemetryText(QString::fromUtf8(c.text), prior), c.counts);
        if (!c.counts)
            continue;
        EXPECT_EQ(prior.position, Eigen::Vector3d(c.x, c.y, c.z));
        EXPECT_EQ(prior.position_precision, Eigen::Vector3d(c.horizontal, c.horizontal, c.vertical));
        EXPECT_EQ(prior.yaw, c.yaw);
        EXPECT_EQ(prior.pitch, c.pitch);
        EXPECT_EQ(prior.roll, c.roll);
        EXPECT_EQ(prior.height_above_ground_level, 1.5);
    }
}

class VideoContainers : public ::testing::TestWithParam<std::string>
{
protected:
    QTemporaryDir dir;
};

TEST_P(VideoContainers, FrameTimesAndTelemetry)
{
    SyntheticVideo video;
    video.format = GetParam();
    video.frames = 3;
    video.dataStreams = {{{0.0, "1 2 3"}},
                         {{0.0, "46.05 14.50 310.2"},
                          {0.5, "46.06 14.51 311 0.02 0.03 90 -45 0"},
                          {0.5, "46.07 14.52 312 0.02 0.03 91 -44 1"}}};
    const QString path = dir.filePath(QStringLiteral("three.%1").arg(QString::fromStdString(video.format)));
    video.write(path);

    const FrameTimes times = readFrameTimes(path);
    ASSERT_EQ(times.size(), 3u);
    // MPEG-TS shifts every stamp by its mux delay; the start is not subtracted.
    const double origin = times.at(0);
    if (video.format == "nut") {
        EXPECT_EQ(origin, 0.0);
    }
    EXPECT_NEAR(times.at(1) - origin, 3003.0 / 90000.0, 1e-12);
    EXPECT_NEAR(times.at(2) - origin, 6006.0 / 90000.0, 1e-12);

    // The later data stream; the second packet at 0.5 s replaces the first.
    const TelemetryTrack track = readEmbeddedTelemetry(path);
    ASSERT_EQ(track.size(), 2u);
    const double shift = track.begin()->first;
    EXPECT_EQ(track.begin()->second.position, Eigen::Vector3d(46.05, 14.50, 310.2));
    const PosePrior &later = std::next(track.begin())->second;
    EXPECT_NEAR(std::next(track.begin())->first - shift, 0.5, 1e-9);
    EXPECT_EQ(later.position, Eigen::Vector3d(46.07, 14.52, 312));
    EXPECT_EQ(later.yaw, 91);
    EXPECT_EQ(later.pitch, -44);
}

TEST_P(VideoContainers, BFramesKeepPresentationOrder)
{
    SyntheticVideo plain;
    plain.format = GetParam();
    plain.frames = 20;
    SyntheticVideo reordered = plain;
    reordered.bFrames = true;
    const QString plainPath = dir.filePath(QStringLiteral("plain"));
    const QString reorderedPath = dir.filePath(QStringLiteral("reordered"));
    plain.write(plainPath);
    reordered.write(reorderedPath);

    const FrameTimes a = readFrameTimes(plainPath);
    const FrameTimes b = readFrameTimes(reorderedPath);
    ASSERT_EQ(a.size(), 20u);
    ASSERT_EQ(b.size(), 20u);
    // Frame n is shown n frame periods after frame 0, B-frames or not.
    for (unsigned long n = 0; n < 20; ++n) {
        EXPECT_NEAR(a.at(n) - a.at(0), n * 3003.0 / 90000.0, 1e-9) << n;
        EXPECT_NEAR(b.at(n) - b.at(0), n * 3003.0 / 90000.0, 1e-9) << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, VideoContainers, ::testing::Values("nut", "mpegts", "mov"));

TEST(VideoReading, StartTimeIsCreationTimeMinusDuration)
{
    QTemporaryDir dir;
    SyntheticVideo video;
    video.frames = 2;
    video.creationTime = "2023-05-04T10:00:10Z";
    const QString path = dir.filePath(QStringLiteral("created.nut"));
    video.write(path);
    const QDateTime start = videoStartTime(path, 10.0009);
    ASSERT_TRUE(start.isValid());
    EXPECT_EQ(start, QDateTime::fromString(QStringLiteral("2023-05-04T10:00:00Z"), Qt::ISODate));

    SyntheticVideo plain;
    plain.frames = 2;
    const QString plainPath = dir.filePath(QStringLiteral("plain.nut"));
    plain.write(plainPath);
    EXPECT_FALSE(videoStartTime(plainPath, 1.0).isValid());
    testing::internal::CaptureStderr();
    EXPECT_TRUE(readEmbeddedTelemetry(plainPath).empty());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Failed to find appropriate stream!"), std::string::npos);
}

TEST(VideoReading, NotAVideo)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("notes.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("this is not a video\n");
    file.close();
    for (int i = 0; i < 3; ++i) {
        testing::internal::CaptureStderr();
        bool empty = false;
        if (i == 0)
            empty = readFrameTimes(path).empty();
        else if (i == 1)
            empty = readEmbeddedTelemetry(path).empty();
        else
            empty = !videoStartTime(path, 1.0).isValid();
        EXPECT_TRUE(empty) << i;
        EXPECT_NE(testing::internal::GetCapturedStderr().find("Could not open video file!"), std::string::npos) << i;
    }
}
