#include "camera/ImageProcessingPipeline.h"

// oneTBB before Qt: TBB declares members named emit.
#include <tbb/flow_graph.h>
#include <tbb/task_arena.h>

#include "camera/Bundle.h"
#include "camera/JpegCodec.h"
#include "core/Approximator.h"
#include "core/FileBytes.h"

#include <QDir>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <mutex>

namespace {

struct ImageBufferMessage
{
    std::vector<std::uint8_t> buffer;
    std::uint64_t viewId = 0;
};

using BufferPtr = std::shared_ptr<ImageBufferMessage>;
using GreyImage = mvg::image::Image<unsigned char>;

std::shared_ptr<WorkerInputMessage<cv::Mat>> decodeImage(const ImageBufferMessage &input, const cv::Mat *)
{
    auto message = std::make_shared<WorkerInputMessage<cv::Mat>>();
    message->viewId = input.viewId;
    if (!input.buffer.empty()) {
        const cv::Mat bytes(1, static_cast<int>(input.buffer.size()), CV_8U,
                            const_cast<std::uint8_t *>(input.buffer.data()));
        message->image = cv::imdecode(bytes, cv::IMREAD_COLOR);
    }
    if (message->image.empty())
        return nullptr;
    return message;
}

std::shared_ptr<WorkerInputMessage<GreyImage>> decodeImage(const ImageBufferMessage &input, const GreyImage *)
{
    if (input.buffer.size() > std::size_t(std::numeric_limits<int>::max()))
        return nullptr;
    JpegPixels decoded;
    if (!decodeJpegMemory(input.buffer.data(), input.buffer.size(), decoded))
        return nullptr;
    const std::vector<unsigned char> &pixels = decoded.samples;
    const int width = decoded.width;
    const int height = decoded.height;
    const int channels = decoded.components;
    if (channels != 1 && channels != 3 && channels != 4)
        return nullptr;
    auto message = std::make_shared<WorkerInputMessage<GreyImage>>();
    message->viewId = input.viewId;
    message->image.resize(width, height, false);
    unsigned char *out = message->image.data();
    const std::size_t count = std::size_t(width) * std::size_t(height);
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char *p = pixels.data() + i * std::size_t(channels);
        if (channels == 1) {
            out[i] = p[0];
            continue;
        }
        float grey = 0.3f * p[0] + 0.59f * p[1] + 0.11f * p[2];
        if (channels == 4)
            grey *= p[3] / 255.0f;
        out[i] = static_cast<unsigned char>(grey);
    }
    return message;
}

} // namespace

template <typename T>
ImageProcessingPipeline<T>::ImageProcessingPipeline()
    : inFlightLimit(3 * std::uint64_t(tbb::this_task_arena::max_concurrency()))
{
}

template <typename T>
void ImageProcessingPipeline<T>::run(const Bundle *bundle, const QDir &imageFolder, Approximator::Proxy *proxy) const
{
    using MessagePtr = std::shared_ptr<Message>;
    namespace flow = tbb::flow;

    const QDir folder = imageFolder;
    std::vector<std::uint64_t> list;
    if (views) {
        list = *views;
    } else {
        for (const auto &entry : bundle->views)
            list.push_back(entry.first);
    }
    std::shared_ptr<Approximator::Stepper> stepper;
    if (proxy)
        stepper = proxy->asStepper(list.size());
    const auto checkPoint = [&stepper] {
        if (stepper)
            stepper->checkPoint();
    };
    std::mutex progressMutex;
    std::size_t position = 0;

    flow::graph graph;
    flow::input_node<std::uint64_t> source(graph, [&](tbb::flow_control &control) -> std::uint64_t {
        checkPoint();
        if (position >= list.size()) {
            control.stop();
            return 0;
        }
        return list[position++];
    });
    flow::limiter_node<std::uint64_t> limiter(graph, std::max<std::size_t>(1, std::size_t(inFlightLimit)));
    flow::function_node<std::uint64_t, BufferPtr, flow::queueing> reader(
        graph, 1, [&](std::uint64_t viewId) -> BufferPtr {
            checkPoint();
            auto message = std::make_shared<ImageBufferMessage>();
            message->viewId = viewId;
            readFileBytes(folder.absoluteFilePath(bundle->views.at(viewId).image_path), message->buffer);
            return message;
        });
    flow::function_node<BufferPtr, MessagePtr, flow::queueing> decoder(
        graph, flow::unlimited, [&](const BufferPtr &input) -> MessagePtr {
            checkPoint();
            return decodeImage(*input, static_cast<const T *>(nullptr));
        });
    const std::size_t workers = concurrency == 0 ? std::size_t(flow::unlimited) : std::size_t(concurrency);
    flow::function_node<MessagePtr, flow::continue_msg, flow::queueing> workerNode(
        graph, workers, [&](const MessagePtr &message) {
            checkPoint();
            if (!message)
                return flow::continue_msg();
            if (worker)
                worker(message);
            if (stepper) {
                if (concurrency == 1) {
                    stepper->step(1);
                } else {
                    std::lock_guard<std::mutex> lock(progressMutex);
                    stepper->step(1);
                }
            }
            return flow::continue_msg();
        });

    flow::make_edge(source, limiter);
    flow::make_edge(limiter, reader);
    flow::make_edge(reader, decoder);
    flow::make_edge(decoder, workerNode);
    flow::make_edge(workerNode, limiter.decrementer());
    source.activate();
    graph.wait_for_all();
    checkPoint();
}

template class ImageProcessingPipeline<cv::Mat>;
template class ImageProcessingPipeline<mvg::image::Image<unsigned char>>;
