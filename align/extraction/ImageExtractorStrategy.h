#pragma once

#include <QImage>
#include <QString>

#include <limits>
#include <memory>
#include <utility>
#include <vector>


namespace ImageExtraction {

// What is known of the opened video.
struct VideoInfo
{
    double fps = 1.0;
    int frameCount = 0;
    bool valid = false;
    QString path;
};

// A decoded frame on its way to the output: index in the video and picture.
using Frame = std::pair<unsigned long, std::shared_ptr<QImage>>;
using FrameBatch = std::vector<Frame>;

// nextFrame returns this when the strategy wants no more frames.
constexpr unsigned long EndOfFrames = std::numeric_limits<unsigned long>::max();

// Chooses which frames of a video are read and which are written. nextFrame
// is called from the reading thread and processFrame from the selecting
// thread, possibly at the same time; one strategy object serves one run.
class ImageExtractorStrategy
{
public:
    virtual ~ImageExtractorStrategy() = default;
    // Returns the frames to write now (possibly none, possibly others).
    virtual FrameBatch processFrame(const Frame &frame) = 0;
    // Returns the index of the frame to read next, or EndOfFrames; position
    // is the index the next read would return.
    virtual unsigned long nextFrame(unsigned long position) = 0;
    virtual int expectedFrameCount() = 0;
    virtual void setVideoInfo(const VideoInfo &info) = 0;
    // Returns the frames chosen but not yet returned once the video has been
    // read to its end; called after the last processFrame.
    virtual FrameBatch flush() { return {}; }
    // Whether the strategy wants to read on after flush (it chose to go back
    // to an earlier frame when the end had already been read).
    virtual bool resumes() { return false; }
};

} // namespace ImageExtraction
