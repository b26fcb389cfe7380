// oneTBB before Qt: Qt defines emit as a macro.
#include <tbb/enumerable_thread_specific.h>

#include "align/targets/TargetDetectors.h"

#include "camera/GCPParameters.h"
#include "camera/ImageProcessingPipeline.h"
#include "camera/mvg/image/Image.h"

#include <QFileInfo>

#include <apriltag/apriltag.h>
#include <apriltag/tag16h5.h>
#include <apriltag/tag25h9.h>
#include <apriltag/tag36h11.h>
#include <apriltag/tagCircle21h7.h>
#include <apriltag/tagCircle49h12.h>
#include <apriltag/tagCustom48h12.h>
#include <apriltag/tagStandard41h12.h>
#include <apriltag/tagStandard52h13.h>

#include <mutex>
#include <stdexcept>
#include <tuple>

namespace TargetDetectors {

namespace {

using GreyImage = mvg::image::Image<unsigned char>;

struct FamilyFunctions
{
    apriltag_family_t *(*create)();
    void (*destroy)(apriltag_family_t *);
};

FamilyFunctions familyFunctions(ApritagTargetDetector::AprilTagDetectorFamily family)
{
    switch (family) {
    case ApritagTargetDetector::Tag16h5: return {tag16h5_create, tag16h5_destroy};
    case ApritagTargetDetector::Tag25h9: return {tag25h9_create, tag25h9_destroy};
    case ApritagTargetDetector::Tag36h11: return {tag36h11_create, tag36h11_destroy};
    case ApritagTargetDetector::TagCircle21h7: return {tagCircle21h7_create, tagCircle21h7_destroy};
    case ApritagTargetDetector::TagCircle49h12: return {tagCircle49h12_create, tagCircle49h12_destroy};
    case ApritagTargetDetector::TagStandard41h12: return {tagStandard41h12_create, tagStandard41h12_destroy};
    case ApritagTargetDetector::TagStandard52h13: return {tagStandard52h13_create, tagStandard52h13_destroy};
    case ApritagTargetDetector::TagCustom48h12: return {tagCustom48h12_create, tagCustom48h12_destroy};
    }
    throw std::invalid_argument("Invalid 'family' argument");
}

// One detector per thread; the detector is destroyed before its family.
struct ThreadLocalData
{
    std::shared_ptr<apriltag_family_t> family;
    std::shared_ptr<apriltag_detector_t> detector;

    explicit ThreadLocalData(ApritagTargetDetector::AprilTagDetectorFamily f)
    {
        if (static_cast<unsigned>(f) > 7u)
            throw std::invalid_argument("Invalid 'family' argument");
        const FamilyFunctions functions = familyFunctions(f);
        family = std::shared_ptr<apriltag_family_t>(functions.create(), functions.destroy);
        detector = std::shared_ptr<apriltag_detector_t>(apriltag_detector_create(), apriltag_detector_destroy);
        detector->nthreads = 1;
        detector->quad_decimate = 0.0f;
        detector->refine_edges = true;
        apriltag_detector_add_family_bits(detector.get(), family.get(), 2);
    }
    ~ThreadLocalData()
    {
        detector.reset();
        family.reset();
    }
};

} // namespace

std::map<std::uint64_t, ImagePosition> filterTagDetections(const std::vector<RawTagDetection> &detections)
{
    std::map<std::uint64_t, std::tuple<double, double, double>> best;
    for (const RawTagDetection &d : detections) {
        if (!(d.decisionMargin >= 40.0) || d.hamming > 1 || d.id < 0)
            continue;
        const auto id = static_cast<std::uint64_t>(d.id);
        const auto found = best.find(id);
        if (found == best.end() || d.decisionMargin > std::get<2>(found->second))
            best[id] = {d.cx, d.cy, d.decisionMargin};
    }
    std::map<std::uint64_t, ImagePosition> out;
    for (const auto &[id, entry] : best)
        out[id] = {std::get<0>(entry) - 0.5, std::get<1>(entry) - 0.5};
    return out;
}

ViewPositions ApritagTargetDetector::run(AprilTagDetectorFamily family, Approximator::Proxy *progress) const
{
    if (!currentBundle)
        throw std::runtime_error("ApriltagTargetDetector - bundle not assigned");
    ViewPositions result;
    std::mutex resultMutex;
    tbb::enumerable_thread_specific<ThreadLocalData> perThread([family] { return ThreadLocalData(family); });

    ImageProcessingPipeline<GreyImage> pipeline;
    pipeline.setConcurrency(0);
    pipeline.setWorker([&](std::shared_ptr<WorkerInputMessage<GreyImage>> message) {
        ThreadLocalData &local = perThread.local();
        const GreyImage &grey = message->image;
        image_u8_t image{grey.Width(), grey.Height(), grey.Width(), const_cast<uint8_t *>(grey.data())};
        std::shared_ptr<zarray_t> found(apriltag_detector_detect(local.detector.get(), &image),
                                        apriltag_detections_destroy);
        std::vector<RawTagDetection> raw;
        raw.reserve(static_cast<std::size_t>(zarray_size(found.get())));
        for (int i = 0; i < zarray_size(found.get()); ++i) {
            apriltag_detection_t *det = nullptr;
            zarray_get(found.get(), i, &det);
            raw.push_back({det->id, det->hamming, det->decision_margin, det->c[0], det->c[1]});
        }
        const auto accepted = filterTagDetections(raw);
        if (accepted.empty())
            return;
        const std::lock_guard<std::mutex> lock(resultMutex);
        auto &view = result[message->viewId];
        for (const auto &[id, position] : accepted)
            view[id] = position;
    });
    pipeline.run(currentBundle, currentImageFolder, progress);
    return result;
}

BundleImagesKey BundleImagesKey::of(const Bundle &bundle, const QDir &imageFolder)
{
    BundleImagesKey key;
    for (const auto &[id, view] : bundle.views) {
        Image image;
        image.path = imageFolder.absoluteFilePath(view.image_path);
        const QFileInfo info(image.path);
        if (info.exists()) {
            image.size = info.size();
            image.modified = info.lastModified().toMSecsSinceEpoch();
        }
        key.views[id] = image;
    }
    return key;
}

AprilTagDetector::~AprilTagDetector()
{
    QObject::disconnect(changedConnection);
    QObject::disconnect(destroyedConnection);
}

void AprilTagDetector::forget()
{
    cache.clear();
    cacheKey = BundleImagesKey();
}

void AprilTagDetector::watch(const Bundle *value)
{
    QObject::disconnect(changedConnection);
    QObject::disconnect(destroyedConnection);
    bundle = value;
    if (!value)
        return;
    changedConnection = QObject::connect(value, &Bundle::bundleChanged, [this] { forget(); });
    destroyedConnection = QObject::connect(value, &QObject::destroyed, [this] {
        QObject::disconnect(changedConnection);
        bundle = nullptr;
        forget();
    });
}

std::map<std::uint64_t, std::uint64_t> AprilTagDetector::tagTable(const std::map<std::uint64_t, Bundle::GcpPrior> &gcpPriors)
{
    std::map<std::uint64_t, std::uint64_t> table;
    for (const auto &[gcpId, gcp] : gcpPriors) {
        if (!dynamic_cast<const AprilTagGCPParameters *>(gcp.parameters.get()))
            continue;
        bool ok = false;
        const uint n = gcp.name.toUInt(&ok, 10);
        if (!ok || n == 0)
            continue;
        table[static_cast<std::uint64_t>(n) - 1] = gcpId;
    }
    return table;
}

ViewPositions AprilTagDetector::detect(const Bundle *value, const QDir &imageFolder,
                                       const std::map<std::uint64_t, Bundle::GcpPrior> &gcpPriors,
                                       Approximator::Proxy *progress)
{
    if (value != bundle) {
        watch(value);
        forget();
    }
    // The cache stands for the images it was made from: new, replaced or
    // changed image files, or another bundle at a reused address, search again.
    const BundleImagesKey key = value ? BundleImagesKey::of(*value, imageFolder) : BundleImagesKey();
    if (cache.empty() || key != cacheKey) {
        forget();
        runner.setBundle(value, imageFolder);
        ViewPositions found = runner.run(ApritagTargetDetector::Tag16h5, progress);
        cache = std::move(found);
        cacheKey = key;
    }

    const std::map<std::uint64_t, std::uint64_t> table = tagTable(gcpPriors);
    ViewPositions output;
    for (const auto &[viewId, tags] : cache) {
        for (const auto &[tagId, position] : tags) {
            const auto gcp = table.find(tagId);
            if (gcp != table.end())
                output[viewId][gcp->second] = position;
        }
    }
    return output;
}

} // namespace TargetDetectors
