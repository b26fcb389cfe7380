#pragma once

#include "align/extraction/ImageExtractorStrategy.h"
#include "align/extraction/VideoReading.h"

namespace ImageExtraction {

// Strategies that pass every frame they read straight to the output.
class PassThroughStrategy : public ImageExtractorStrategy
{
public:
    FrameBatch processFrame(const Frame &frame) override { return {frame}; }
};

// Every N-th frame: 0, N, 2N, ...
class NthFrame : public PassThroughStrategy
{
public:
    unsigned long nextFrame(unsigned long position) override;
    // frameCount / N rounded up.
    int expectedFrameCount() override;
    void setVideoInfo(const VideoInfo &info) override { mInfo = info; }

    int n() const { return mN; }
    void setN(int n) { mN = n; }

private:
    int mN = 1;
    unsigned long mNext = 0;
    VideoInfo mInfo;
};

// Frames at a wanted rate: trunc(0), trunc(s), trunc(2s), ... for the step s
// in frames of the video per output frame.
class Fps : public PassThroughStrategy
{
public:
    unsigned long nextFrame(unsigned long position) override;
    // frameCount / step rounded up.
    int expectedFrameCount() override;
    void setVideoInfo(const VideoInfo &info) override { mInfo = info; }

    // The step: 1 at or above the video's rate, else the video's rate / wanted.
    void setFps(double wanted);
    // The effective output rate: the video's rate / step.
    double fps() const { return mInfo.fps / mStep; }

private:
    double mStep = 1.0;
    double mPosition = 0.0;
    VideoInfo mInfo;
};

// The frame nearest in time to each record of the video's own telemetry.
// A frame nearest to several records is read once.
class Telemetry : public PassThroughStrategy
{
public:
    unsigned long nextFrame(unsigned long position) override;
    // The number of telemetry records.
    int expectedFrameCount() override { return int(mTrack.size()); }
    // Reads the telemetry track and the frame times of the video.
    void setVideoInfo(const VideoInfo &info) override;

private:
    // The frame index nearest in time to t (the lowest index on a tie).
    unsigned long nearestFrame(double t) const;

    std::size_t mRecord = 0;
    FrameTimes mTimes;
    TelemetryTrack mTrack;
    bool mHasLast = false;
    unsigned long mLast = 0;
};

} // namespace ImageExtraction
