#pragma once

#include "align/extraction/FrameOutput.h"
#include "align/extraction/ImageExtractorStrategy.h"

#include <QDir>
#include <QString>

#include <memory>
#include <vector>

namespace Approximator {
class Proxy;
}
namespace cv {
class VideoCapture;
}

namespace ImageExtraction {

// Reads a video, lets a strategy choose frames and writes the chosen frames
// as tagged JPEG files into the output folder.
class ImageExtractor
{
public:
    ImageExtractor();
    ~ImageExtractor();
    ImageExtractor(const ImageExtractor &) = delete;
    ImageExtractor &operator=(const ImageExtractor &) = delete;

    // Opens the video (releasing the previous one) and tells the strategy.
    const VideoInfo &open(const QString &path);
    VideoInfo &videoInfo() { return mInfo; }
    std::shared_ptr<ImageExtractorStrategy> &strategy() { return mStrategy; }
    // Stores the strategy and tells it about an open video.
    const std::shared_ptr<ImageExtractorStrategy> &setStrategy(const std::shared_ptr<ImageExtractorStrategy> &strategy);
    void setOutputDirectory(const QString &path) { mOutput.setPath(path); }

    // Reads, converts, selects and writes the frames in a pipeline of at most
    // 8 frames in flight; returns the written frames in writing order (empty
    // without a strategy or a valid video). proxy may be null. Throws on stop,
    // when the output folder cannot be made, when a frame cannot be written,
    // and when the video reports no frame count and its first read fails.
    std::vector<FrameData> run(Approximator::Proxy *proxy) const;

private:
    QDir mOutput;
    VideoInfo mInfo;
    std::shared_ptr<ImageExtractorStrategy> mStrategy;
    std::unique_ptr<cv::VideoCapture> mSource;
};

} // namespace ImageExtraction
