#include "align/extraction/ImageExtractor.h"

#include "camera/ImageUtils.h"
#include "core/Approximator.h"

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>
#include <tbb/parallel_pipeline.h>

#include <QCoreApplication>
#include <QImage>

#include <stdexcept>

namespace ImageExtraction {
namespace {

using ReadFrame = std::pair<unsigned long, std::shared_ptr<cv::Mat>>;

// The longest step forward taken by reading frames instead of seeking.
constexpr unsigned long maxGrabbedFrames = 30;

std::runtime_error translatedError(const char *key)
{
    return std::runtime_error(QCoreApplication::translate("ImageExtractor", key).toStdString());
}

} // namespace

ImageExtractor::ImageExtractor() : mSource(std::make_unique<cv::VideoCapture>()) {}

ImageExtractor::~ImageExtractor() = default;

const VideoInfo &ImageExtractor::open(const QString &path)
{
    if (mSource->isOpened())
        mSource->release();
    if (mSource->open(path.toUtf8().toStdString(), cv::CAP_ANY) && mSource->isOpened()) {
        mInfo.frameCount = int(mSource->get(cv::CAP_PROP_FRAME_COUNT));
        mInfo.fps = mSource->get(cv::CAP_PROP_FPS);
        mInfo.valid = true;
        mInfo.path = path;
    } else {
        mInfo = VideoInfo();
    }
    if (mStrategy)
        mStrategy->setVideoInfo(mInfo);
    return mInfo;
}

const std::shared_ptr<ImageExtractorStrategy> &
ImageExtractor::setStrategy(const std::shared_ptr<ImageExtractorStrategy> &strategy)
{
    mStrategy = strategy;
    if (mInfo.valid)
        mStrategy->setVideoInfo(mInfo);
    return mStrategy;
}

std::vector<FrameData> ImageExtractor::run(Approximator::Proxy *proxy) const
{
    std::vector<FrameData> result;
    if (!mStrategy || !mInfo.valid)
        return result;

    FrameOutputContext output;
    output.outputDirectory = mOutput;
    output.videoPath = mInfo.path;
    output.times = readFrameTimes(mInfo.path);
    if (!output.times.empty())
        output.startTime = videoStartTime(mInfo.path, output.times.rbegin()->second);
    output.track = readEmbeddedTelemetry(mInfo.path);

    std::shared_ptr<Approximator::Stepper> stepper;
    if (proxy)
        stepper = proxy->cast<Approximator::Stepper>(std::size_t(std::max(mInfo.frameCount, 0)));

    if (!mOutput.exists() && !QDir().mkpath(mOutput.absolutePath()))
        throw translatedError("error_folder");

    // A source that reports no frame count is read until a read fails.
    const bool bounded = mInfo.frameCount > 0;
    unsigned long progressed = 0;
    bool anyRead = false;
    bool readFailed = false;
    cv::VideoCapture &source = *mSource;
    ImageExtractorStrategy &strategy = *mStrategy;

    auto read = [&](tbb::flow_control &control) -> ReadFrame {
        if (stepper)
            stepper->checkPoint();
        const auto position = static_cast<unsigned long>(source.get(cv::CAP_PROP_POS_FRAMES));
        const unsigned long wanted = strategy.nextFrame(position);
        if (wanted > progressed) {
            if (stepper)
                stepper->step(wanted - progressed);
            progressed = wanted;
        }
        if (wanted == EndOfFrames || (bounded && wanted > static_cast<unsigned long>(mInfo.frameCount))) {
            control.stop();
            return {};
        }
        // A short way forward is cheaper to walk than to seek: a seek goes back
        // to a key frame and decodes from there.
        if (wanted > position && wanted - position <= maxGrabbedFrames) {
            for (unsigned long skipped = position; skipped < wanted; ++skipped)
                if (!source.grab())
                    break;
        } else if (position != wanted) {
            source.set(cv::CAP_PROP_POS_FRAMES, double(wanted));
        }
        auto image = std::make_shared<cv::Mat>();
        if (!source.read(*image)) {
            readFailed = true;
            control.stop();
            return {};
        }
        anyRead = true;
        const auto index = static_cast<unsigned long>(source.get(cv::CAP_PROP_POS_FRAMES)) - 1;
        return {index, image};
    };
    auto convert = [](const ReadFrame &frame) -> Frame {
        return {frame.first, std::make_shared<QImage>(ImageUtils::cvMatToQImage(*frame.second))};
    };
    auto select = [&strategy](const Frame &frame) -> FrameBatch { return strategy.processFrame(frame); };
    auto write = [&](const FrameBatch &batch) { writeFrames(batch, output, result); };

    do {
        tbb::parallel_pipeline(
            8, tbb::make_filter<void, ReadFrame>(tbb::filter_mode::serial_in_order, read) &
                   tbb::make_filter<ReadFrame, Frame>(tbb::filter_mode::serial_in_order, convert) &
                   tbb::make_filter<Frame, FrameBatch>(tbb::filter_mode::serial_in_order, select) &
                   tbb::make_filter<FrameBatch, void>(tbb::filter_mode::serial_out_of_order, write));
        // Frames the strategy chose after the last frame it was handed.
        writeFrames(strategy.flush(), output, result);
    } while (strategy.resumes());

    if (!bounded && readFailed && !anyRead)
        throw translatedError("error_read");
    return result;
}

} // namespace ImageExtraction
