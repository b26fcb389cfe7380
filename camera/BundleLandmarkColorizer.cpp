// oneTBB before Qt (also before this file's own header, which includes
// QDir): TBB declares members named emit.
#include <tbb/flow_graph.h>
#include <tbb/task_arena.h>

#include "camera/BundleLandmarkColorizer.h"

#include "camera/Bundle.h"
#include "camera/JpegCodec.h"
#include "core/Approximator.h"
#include "core/FileBytes.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace {

// The whole image file of one view, still encoded.
struct ImageBufferMessage
{
    std::vector<unsigned char> buffer;
    std::uint64_t viewId = 0;
};

// The colours sampled from one view, by tie-point id.
struct WorkerInputMessage
{
    std::unordered_map<std::uint64_t, BundleLandmarkColorizer::Color> colors;
    std::uint64_t viewId = 0;
};

using BufferPtr = std::shared_ptr<ImageBufferMessage>;
using WorkerPtr = std::shared_ptr<WorkerInputMessage>;
using ViewToLandmarks = std::unordered_map<std::uint64_t, std::vector<std::uint64_t>>;

// Samples the tie points assigned to the message's view from its decoded image.
void sampleColors(const Bundle &bundle, const ViewToLandmarks &viewToLandmarks, const JpegPixels &pixels,
                  WorkerInputMessage &message)
{
    const auto list = viewToLandmarks.find(message.viewId);
    if (list == viewToLandmarks.end())
        return;
    for (const std::uint64_t id : list->second) {
        const Bundle::Landmark &landmark = bundle.landmarks.at(id);
        const auto observation = landmark.observations.find(message.viewId);
        if (observation == landmark.observations.end())
            continue;
        BundleLandmarkColorizer::Color color;
        if (BundleLandmarkColorizer::samplePixel(pixels.samples, pixels.width, pixels.height, pixels.components,
                                                 observation->second.position.x(),
                                                 observation->second.position.y(), color))
            message.colors.emplace(id, color);
    }
}

} // namespace

BundleLandmarkColorizer::BundleLandmarkColorizer(Approximator::Proxy &proxy, const QDir &imageFolder)
    : mProxy(proxy), mImageFolder(imageFolder)
{
}

std::unordered_map<std::uint64_t, std::uint64_t> BundleLandmarkColorizer::assignViews(const Bundle &bundle)
{
    std::unordered_map<std::uint64_t, std::uint64_t> landmarkToView;
    landmarkToView.max_load_factor(1.0f);
    landmarkToView.reserve(bundle.landmarks.size());
    std::set<std::uint64_t> remaining;
    for (const auto &entry : bundle.landmarks)
        remaining.insert(entry.first);
    std::map<std::uint64_t, std::uint64_t> counts;
    while (!remaining.empty()) {
        counts.clear();
        for (const std::uint64_t id : remaining)
            for (const auto &observation : bundle.landmarks.at(id).observations)
                ++counts[observation.first];
        if (counts.empty())
            break;
        // The largest count; the map's ascending order gives the smaller id on ties.
        std::uint64_t chosen = counts.begin()->first;
        std::uint64_t best = 0;
        for (const auto &[viewId, count] : counts)
            if (count > best) {
                best = count;
                chosen = viewId;
            }
        for (auto it = remaining.begin(); it != remaining.end();) {
            if (bundle.landmarks.at(*it).observations.count(chosen)) {
                landmarkToView.emplace(*it, chosen);
                it = remaining.erase(it);
            } else {
                ++it;
            }
        }
    }
    return landmarkToView;
}

bool BundleLandmarkColorizer::samplePixel(const std::vector<unsigned char> &samples, int width, int height,
                                          int components, double x, double y, Color &color)
{
    if (!std::isfinite(x) || !std::isfinite(y))
        return false;
    const long column = std::lround(x);
    const long row = std::lround(y);
    if (column < 0 || row < 0 || column >= width || row >= height)
        return false;
    const unsigned char *pixel =
        samples.data() + (std::size_t(row) * std::size_t(width) + std::size_t(column)) * std::size_t(components);
    switch (components) {
    case 1:
        color = {{pixel[0], pixel[0], pixel[0]}};
        break;
    case 3:
        color = {{pixel[0], pixel[1], pixel[2]}};
        break;
    case 4: {
        const float alpha = float(pixel[3]) / 255.0f;
        color = {{std::uint8_t(float(pixel[0]) * alpha), std::uint8_t(float(pixel[1]) * alpha),
                  std::uint8_t(float(pixel[2]) * alpha)}};
        break;
    }
    default:
        color = {{0, 0, 0}};
    }
    return true;
}

bool BundleLandmarkColorizer::start(Bundle &bundle)
{
    namespace flow = tbb::flow;

    const std::shared_ptr<Approximator::Stepper> stepper = mProxy.asStepper(bundle.landmarks.size());
    if (bundle.landmarks.empty())
        return true;
    const std::unordered_map<std::uint64_t, std::uint64_t> landmarkToView = assignViews(bundle);
    if (landmarkToView.empty())
        return true;
    ViewToLandmarks viewToLandmarks;
    viewToLandmarks.reserve(bundle.views.size());
    for (const auto &[landmarkId, viewId] : landmarkToView)
        viewToLandmarks[viewId].push_back(landmarkId);
    std::vector<std::uint64_t> viewList;
    for (const auto &[viewId, landmarks] : viewToLandmarks)
        if (!landmarks.empty())
            viewList.push_back(viewId);

    const std::size_t viewCount = viewList.size();
    const std::size_t concurrency = std::size_t(std::max(1, tbb::this_task_arena::max_concurrency()));
    std::size_t next = 0;
    std::atomic<std::uint64_t> failures{0};
    std::mutex progressMutex;

    flow::graph graph;
    flow::input_node<std::uint64_t> source(graph, [&](tbb::flow_control &control) -> std::uint64_t {
        if (next >= viewCount) {
            control.stop();
            return 0;
        }
        return viewList[next++];
    });
    // At most 2 x C images read or decoded and not yet through the worker.
    flow::limiter_node<std::uint64_t, flow::continue_msg> imageGate(graph, std::min(viewCount, 2 * concurrency));
    flow::function_node<std::uint64_t, BufferPtr, flow::queueing> reader(
        graph, 1, [&](std::uint64_t viewId) -> BufferPtr {
            stepper->checkPoint();
            auto message = std::make_shared<ImageBufferMessage>();
            message->viewId = viewId;
            // A relative path is taken against the image folder, not the current directory.
            if (!readFileBytes(mImageFolder.absoluteFilePath(bundle.views.at(viewId).image_path), message->buffer))
                return nullptr;
            return message;
        });
    flow::function_node<BufferPtr, WorkerPtr, flow::queueing> decoder(
        graph, flow::unlimited, [&](const BufferPtr &input) -> WorkerPtr {
            stepper->checkPoint();
            if (!input)
                return nullptr;
            auto message = std::make_shared<WorkerInputMessage>();
            message->viewId = input->viewId;
            JpegPixels pixels;
            decodeJpegMemory(input->buffer.data(), input->buffer.size(), pixels);
            input->buffer = std::vector<unsigned char>();
            sampleColors(bundle, viewToLandmarks, pixels, *message);
            return message;
        });
    flow::queue_node<WorkerPtr> waiting(graph);
    flow::limiter_node<WorkerPtr, flow::continue_msg> workerGate(graph, std::min(viewCount, concurrency));
    flow::function_node<WorkerPtr, flow::continue_msg, flow::queueing> worker(
        graph, flow::unlimited, [&](const WorkerPtr &message) {
            stepper->checkPoint();
            if (!message) {
                ++failures;
                return flow::continue_msg();
            }
            // Every tie point belongs to one view: no two workers write the same record.
            for (const auto &[id, color] : message->colors)
                bundle.landmarks.at(id).color = color;
            if (!message->colors.empty()) {
                std::lock_guard<std::mutex> lock(progressMutex);
                stepper->step(message->colors.size());
            }
            return flow::continue_msg();
        });

    flow::make_edge(source, imageGate);
    flow::make_edge(imageGate, reader);
    flow::make_edge(reader, decoder);
    flow::make_edge(decoder, waiting);
    flow::make_edge(waiting, workerGate);
    flow::make_edge(workerGate, worker);
    flow::make_edge(worker, workerGate.decrementer());
    flow::make_edge(worker, imageGate.decrementer());
    source.activate();
    graph.wait_for_all();
    stepper->checkPoint();
    return failures.load() == 0;
}
