#pragma once

#include "camera/mvg/image/Image.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Bundle;
class QDir;

namespace Approximator {
class Proxy;
}

namespace cv {
class Mat;
}

// One decoded image and its bundle view id, handed to the worker.
template <typename T>
struct WorkerInputMessage
{
    T image;
    std::uint64_t viewId = 0;
};

// Reads, decodes and hands to a worker the image of every chosen view of a
// bundle, overlapping the three on a bounded oneTBB flow graph. Instantiated
// for cv::Mat (8-bit BGR) and mvg::image::Image<unsigned char> (8-bit grey,
// JPEG only). Views whose file cannot be read or decoded are skipped without
// a worker call or progress step. Configure, then run any number of times.
template <typename T>
class ImageProcessingPipeline
{
public:
    using Message = WorkerInputMessage<T>;
    using Worker = std::function<void(std::shared_ptr<Message>)>;

    // Concurrency 1; in-flight limit 3 x the calling arena's concurrency.
    ImageProcessingPipeline();

    // Worker calls at once: 0 means no limit.
    void setConcurrency(std::uint64_t value) { concurrency = value; }
    // Views admitted and not yet through their worker call (at least 1).
    void setInFlightLimit(std::uint64_t value) { inFlightLimit = value; }
    // The views to process, in order; unset means every view of the bundle.
    void setViews(const std::optional<std::vector<std::uint64_t>> &value) { views = value; }
    // Called from several threads at once unless the concurrency is 1.
    void setWorker(const Worker &value) { worker = value; }

    // Processes the views and returns when all have passed. Relative image
    // paths of the bundle are taken against imageFolder (the image set's
    // folder), never the process's current directory. With a proxy
    // progress is stepped per decoded image and pause and stop are honoured
    // (stop throws the "stopped" error). The first exception of a worker, the
    // decoder or a view id the bundle lacks (std::out_of_range) ends the run
    // after the bodies under way have finished, and leaves run.
    void run(const Bundle *bundle, const QDir &imageFolder, Approximator::Proxy *proxy) const;

private:
    std::uint64_t concurrency = 1;
    std::uint64_t inFlightLimit = 3;
    std::optional<std::vector<std::uint64_t>> views;
    Worker worker;
};

extern template class ImageProcessingPipeline<cv::Mat>;
extern template class ImageProcessingPipeline<mvg::image::Image<unsigned char>>;
