#include "align/FeatureExtractionEngine.h"

#include "align/BinFeatureExtractorFilter.h"
#include "align/FeatureExtractorCPU.h"
#include "align/FeatureExtractorPopSift.h"
#include "camera/FeatureFileNames.h"
#include "camera/mvg/image/ImageIo.h"
#include "core/Approximator.h"
#include "core/FileBytes.h"
#include "core/TimingLog.h"
#include "model/HolmvarenImageSet.h"
#include "model/ImageMetadata.h"

#include <QDebug>

#include <tbb/flow_graph.h>

#include <cstdio>
#include <iostream>
#include <mutex>

using GreyImage = mvg::image::Image<unsigned char>;

struct FeatureExtractionEngine::Private
{
    HolmvarenImageSet *imageSet = nullptr;
    QDir featuresFolder;
    std::uint64_t cpuExtractorCount = 1;
    std::vector<int> cudaDevices;
    std::int64_t maxFeatures = 20000;
    int featuresLevel = 1;
};

namespace {

struct ImageBufferMessage
{
    std::vector<unsigned char> bytes;
    std::uint64_t viewId = 0;
};

struct WorkerInputMessage
{
    GreyImage image;
    std::uint64_t viewId = 0;
};

struct WorkerOutputMessage
{
    std::unique_ptr<mvg::features::Regions> regions;
    std::uint64_t viewId = 0;
};

bool startsWith(const std::vector<unsigned char> &bytes, std::initializer_list<unsigned char> magic)
{
    return bytes.size() >= magic.size() && std::equal(magic.begin(), magic.end(), bytes.begin());
}

// Decodes JPEG and PNG from memory and TIFF from its file, then converts to
// grey (0.3 R + 0.59 G + 0.11 B, times alpha / 255 with four channels).
bool decodeGrey(const std::vector<unsigned char> &bytes, const QString &path, GreyImage &grey)
{
    std::vector<unsigned char> pixels;
    int width = 0, height = 0, depth = 0;
    bool ok = false;
    const bool jpeg = startsWith(bytes, {0xFF, 0xD8, 0xFF});
    const bool png = startsWith(bytes, {0x89, 'P', 'N', 'G'});
    if (jpeg || png) {
        std::FILE *file = fmemopen(const_cast<unsigned char *>(bytes.data()), bytes.size(), "rb");
        if (!file)
            return false;
        ok = jpeg ? mvg::image::ReadJpgStream(file, &pixels, &width, &height, &depth)
                  : mvg::image::ReadPngStream(file, &pixels, &width, &height, &depth);
        std::fclose(file);
    } else if (startsWith(bytes, {'I', 'I', 42, 0}) || startsWith(bytes, {'M', 'M', 0, 42})) {
        ok = mvg::image::ReadTiff(path.toStdString(), &pixels, &width, &height, &depth);
    }
    if (!ok || width <= 0 || height <= 0 || pixels.size() < std::size_t(width) * height * std::size_t(depth))
        return false;
    grey.resize(width, height, false);
    const std::size_t count = std::size_t(width) * height;
    unsigned char *out = grey.data();
    switch (depth) {
    case 1:
        std::copy(pixels.begin(), pixels.begin() + std::ptrdiff_t(count), out);
        return true;
    case 3:
        for (std::size_t i = 0; i < count; ++i) {
            const unsigned char *p = &pixels[3 * i];
            out[i] = static_cast<unsigned char>(0.3L * p[0] + 0.59L * p[1] + 0.11L * p[2]);
        }
        return true;
    case 4:
        for (std::size_t i = 0; i < count; ++i) {
            const unsigned char *p = &pixels[4 * i];
            out[i] = static_cast<unsigned char>((0.3L * p[0] + 0.59L * p[1] + 0.11L * p[2]) * (p[3] / 255.0L));
        }
        return true;
    default:
        return false;
    }
}

} // namespace

FeatureExtractionEngine::FeatureExtractionEngine(HolmvarenImageSet *imageSet, const QDir &featuresFolder)
    : d(std::make_unique<Private>())
{
    d->imageSet = imageSet;
    d->featuresFolder = featuresFolder;
}

FeatureExtractionEngine::~FeatureExtractionEngine() = default;

void FeatureExtractionEngine::setMaxFeatures(std::int64_t maxFeatures) { d->maxFeatures = maxFeatures; }
void FeatureExtractionEngine::setCpuExtractorCount(std::uint64_t count) { d->cpuExtractorCount = count; }
void FeatureExtractionEngine::setFeaturesLevel(int level) { d->featuresLevel = level; }
void FeatureExtractionEngine::setCudaDevices(const std::vector<int> &devices) { d->cudaDevices = devices; }

std::vector<std::uint64_t> FeatureExtractionEngine::run(Approximator::Proxy *proxy)
{
    using namespace tbb::flow;
    using InPtr = std::shared_ptr<WorkerInputMessage>;
    using OutPtr = std::shared_ptr<WorkerOutputMessage>;

    const std::shared_ptr<Bundle> bundle = std::make_shared<Bundle>();
    bundle->views = d->imageSet->sharedBundle()->views;
    std::vector<std::uint64_t> views;
    for (const auto &entry : bundle->views)
        if (d->imageSet->imageMetadata(entry.first)->isEnabled())
            views.push_back(entry.first);
    const std::size_t N = views.size();

    const BinFeatureExtractorFilter filter(d->maxFeatures);
    std::vector<std::unique_ptr<AbstractFeatureExtractor>> gpuExtractors, cpuExtractors;
    for (int device : d->cudaDevices) {
        try {
            gpuExtractors.push_back(std::make_unique<FeatureExtractorPopSift>(d->featuresLevel, device));
        } catch (const std::exception &error) {
            qWarning().noquote() << "GPU feature extraction dropped:" << error.what();
        }
    }
    const std::uint64_t cpuCount = std::max<std::uint64_t>(d->cpuExtractorCount, 1);
    for (std::uint64_t i = 0; i < cpuCount; ++i)
        cpuExtractors.push_back(std::make_unique<FeatureExtractorCPU>(d->featuresLevel));
    const std::size_t G = gpuExtractors.size(), C = cpuExtractors.size();

    std::shared_ptr<Approximator::Stepper> stepper = proxy->cast<Approximator::Stepper>(N);
    auto checkPoint = [proxy] { proxy->checkPoint(); };

    std::vector<std::uint64_t> failed;
    std::mutex failedMutex;
    auto markFailed = [&](std::uint64_t viewId) {
        std::cout << "decoding [error]: " << viewId << std::endl;
        std::lock_guard<std::mutex> lock(failedMutex);
        failed.push_back(viewId);
    };

    graph g;
    std::size_t next = 0;
    input_node<std::size_t> source(g, [&](tbb::flow_control &control) -> std::size_t {
        if (next >= N) {
            control.stop();
            return 0;
        }
        std::cout << "processing view: " << next << "/" << N << std::endl;
        return views[next++];
    });
    limiter_node<std::size_t> limiter(g, 3 * C + 4 * G);
    function_node<std::size_t, std::shared_ptr<ImageBufferMessage>> reader(g, serial, [&](std::size_t viewId) {
        checkPoint();
        auto message = std::make_shared<ImageBufferMessage>();
        message->viewId = viewId;
        readFileBytes(d->imageSet->imagePath(viewId), message->bytes);
        return message;
    });
    function_node<std::shared_ptr<ImageBufferMessage>, InPtr> decoder(
        g, unlimited, [&](const std::shared_ptr<ImageBufferMessage> &buffer) -> InPtr {
            checkPoint();
            auto message = std::make_shared<WorkerInputMessage>();
            message->viewId = buffer->viewId;
            if (!decodeGrey(buffer->bytes, d->imageSet->imagePath(buffer->viewId), message->image)) {
                markFailed(buffer->viewId);
                return nullptr;
            }
            return message;
        });
    queue_node<InPtr> gpuQueue(g), cpuQueue(g);
    using GpuNode = multifunction_node<InPtr, std::tuple<OutPtr, InPtr>, rejecting>;
    std::vector<std::unique_ptr<GpuNode>> gpuWorkers;
    for (auto &extractor : gpuExtractors) {
        AbstractFeatureExtractor *e = extractor.get();
        gpuWorkers.push_back(std::make_unique<GpuNode>(g, serial, [&, e](const InPtr &in, GpuNode::output_ports_type &ports) {
            checkPoint();
            if (!in) {
                std::get<0>(ports).try_put(nullptr);
                return;
            }
            try {
                auto out = std::make_shared<WorkerOutputMessage>();
                out->viewId = in->viewId;
                out->regions = e->extract(in->image);
                std::get<0>(ports).try_put(out);
            } catch (const std::runtime_error &) {
                std::get<1>(ports).try_put(in);
            } catch (const std::bad_alloc &) {
                std::get<1>(ports).try_put(in);
            }
        }));
    }
    using CpuNode = function_node<InPtr, OutPtr, rejecting>;
    std::vector<std::unique_ptr<CpuNode>> cpuWorkers;
    for (auto &extractor : cpuExtractors) {
        AbstractFeatureExtractor *e = extractor.get();
        cpuWorkers.push_back(std::make_unique<CpuNode>(g, serial, [&, e](const InPtr &in) -> OutPtr {
            checkPoint();
            if (!in)
                return nullptr;
            auto out = std::make_shared<WorkerOutputMessage>();
            out->viewId = in->viewId;
            out->regions = e->extract(in->image);
            return out;
        }));
    }
    function_node<OutPtr, OutPtr> filterNode(g, unlimited, [&](const OutPtr &message) {
        checkPoint();
        if (message)
            filter.filter(message->regions);
        return message;
    });
    function_node<OutPtr, continue_msg> writer(g, serial, [&](const OutPtr &message) {
        checkPoint();
        if (message) {
            const FeatureFilePaths paths = featureFilePaths(*bundle, d->featuresFolder, message->viewId);
            if (!message->regions->Save(paths.features.toStdString(), paths.descriptors.toStdString()))
                throw std::runtime_error("Cannot write the feature files " + paths.features.toStdString());
            stepper->step();
        }
        return continue_msg();
    });

    make_edge(source, limiter);
    make_edge(limiter, reader);
    make_edge(reader, decoder);
    make_edge(decoder, G > 0 ? gpuQueue : cpuQueue);
    for (auto &worker : gpuWorkers) {
        make_edge(gpuQueue, *worker);
        make_edge(output_port<0>(*worker), filterNode);
        make_edge(output_port<1>(*worker), cpuQueue);
    }
    for (auto &worker : cpuWorkers) {
        make_edge(cpuQueue, *worker);
        make_edge(*worker, filterNode);
    }
    make_edge(filterNode, writer);
    make_edge(writer, limiter.decrementer());

    TimingLog timing;
    timing.mark(QStringLiteral("[start] feature extraction"));
    source.activate();
    g.wait_for_all();
    timing.mark(QStringLiteral("[end] feature extraction"));
    timing.report();
    checkPoint();
    std::sort(failed.begin(), failed.end());
    return failed;
}
