#pragma once

#include "camera/Bundle.h"

#include <QDir>
#include <QMetaObject>

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class AbstractGCPParameters;

namespace Approximator {
class Proxy;
}

namespace cv {
class Mat;
}

// Detectors of ground-control targets in photographs. Automatic detectors
// find and identify targets in every image of a bundle; semi-automatic ones
// refine an approximate position of a known target in one image. Image
// coordinates: x right, y down, centre of the top-left pixel at (0, 0).
namespace TargetDetectors {

enum DetectionMode : int
{
    None = 0,
    SemiAutomatic = 1,
    Automatic = 2
};

enum TargetShape : int
{
    AprilTag = 0,
    Square = 1,
    Circle = 2,
    NoShape = 3
};

// Approximate position (pixels) and size in pixels of one target in one image.
struct TargetHint
{
    double x = 0.0;
    double y = 0.0;
    double size = 0.0;
};

// Position in the image; detected is false when it is the hint's position.
struct TargetDetection
{
    double x = 0.0;
    double y = 0.0;
    bool detected = false;
};

// Target centre relative to the top-left pixel of a patch.
struct PatchDetection
{
    double x = 0.0;
    double y = 0.0;
    bool valid = false;
};

struct ImagePatch; // align/targets/ImagePatch.h

using HintMap = std::map<std::uint64_t, TargetHint>;
using DetectionMap = std::map<std::uint64_t, TargetDetection>;
using ImagePosition = std::pair<double, double>;
// View id -> GCP (or tag) id -> image position.
using ViewPositions = std::map<std::uint64_t, std::map<std::uint64_t, ImagePosition>>;

class AbstractTargetDetector
{
public:
    virtual ~AbstractTargetDetector() = default;
    virtual int detectionMode() const = 0;
    virtual int targetShape() const = 0;
};

class AutomaticTargetDetector : public AbstractTargetDetector
{
public:
    // Per view, the GCPs found and where; relative image paths of the bundle
    // are taken against imageFolder (the image set's folder). Not const:
    // implementations cache.
    virtual ViewPositions detect(const Bundle *bundle, const QDir &imageFolder,
                                 const std::map<std::uint64_t, Bundle::GcpPrior> &gcpPriors,
                                 Approximator::Proxy *progress) = 0;
};

class SemiAutomaticTargetDetector : public AbstractTargetDetector
{
public:
    // Refines each usable hint (positive finite size not above the larger
    // image side) inside a window ten sizes wide; other hints get no entry.
    DetectionMap detect(const cv::Mat &image, const HintMap &hints) const;
    // Physical target size of matching parameters, 0.0 otherwise.
    virtual double targetSize(const AbstractGCPParameters *parameters) const = 0;
    // Shape search in a patch (read only); size is the target's size in pixels.
    virtual PatchDetection detectInPatch(const cv::Mat &patch, double size) const = 0;
    // The window of side trunc(windowSize) around the rounded hint, clipped to the image.
    ImagePatch extractPatch(const cv::Mat &image, double x, double y, double windowSize) const;
};

class SqaureDetector : public SemiAutomaticTargetDetector
{
public:
    int detectionMode() const override { return SemiAutomatic; }
    int targetShape() const override { return Square; }
    double targetSize(const AbstractGCPParameters *parameters) const override;
    PatchDetection detectInPatch(const cv::Mat &patch, double size) const override;
};

class CircleDetector : public SemiAutomaticTargetDetector
{
public:
    int detectionMode() const override { return SemiAutomatic; }
    int targetShape() const override { return Circle; }
    double targetSize(const AbstractGCPParameters *parameters) const override;
    PatchDetection detectInPatch(const cv::Mat &patch, double size) const override;
};

// Finds the AprilTag markers of every image of a bundle with libapriltag.
class ApritagTargetDetector
{
public:
    enum AprilTagDetectorFamily : int
    {
        Tag16h5 = 0,
        Tag25h9 = 1,
        Tag36h11 = 2,
        TagCircle21h7 = 3,
        TagCircle49h12 = 4,
        TagStandard41h12 = 5,
        TagStandard52h13 = 6,
        TagCustom48h12 = 7
    };

    // The bundle and the folder its relative image paths are taken against.
    void setBundle(const Bundle *value, const QDir &imageFolder)
    {
        currentBundle = value;
        currentImageFolder = imageFolder;
    }
    const Bundle *bundle() const { return currentBundle; }
    // View id -> tag id -> tag centre, over all decodable images, in parallel.
    ViewPositions run(AprilTagDetectorFamily family, Approximator::Proxy *progress) const;

private:
    const Bundle *currentBundle = nullptr;
    QDir currentImageFolder;
};

// The content a cache of detections of a bundle stands for: per view its
// image path (taken against the image folder), file size and modification time.
struct BundleImagesKey
{
    struct Image
    {
        QString path;
        qint64 size = -1;
        qint64 modified = 0;
        bool operator==(const Image &other) const
        {
            return path == other.path && size == other.size && modified == other.modified;
        }
    };
    std::map<std::uint64_t, Image> views;
    bool operator==(const BundleImagesKey &other) const { return views == other.views; }
    bool operator!=(const BundleImagesKey &other) const { return !(*this == other); }

    static BundleImagesKey of(const Bundle &bundle, const QDir &imageFolder);
};

// Automatic detector of AprilTag (tag16h5) GCPs: the GCP named "n" is tag n - 1.
// Keeps the raw detections of the last bundle while its image content is
// unchanged and no bundleChanged was emitted.
class AprilTagDetector : public AutomaticTargetDetector
{
public:
    AprilTagDetector() = default;
    ~AprilTagDetector() override;
    AprilTagDetector(const AprilTagDetector &) = delete;
    AprilTagDetector &operator=(const AprilTagDetector &) = delete;

    int detectionMode() const override { return Automatic; }
    int targetShape() const override { return AprilTag; }
    ViewPositions detect(const Bundle *bundle, const QDir &imageFolder,
                         const std::map<std::uint64_t, Bundle::GcpPrior> &gcpPriors,
                         Approximator::Proxy *progress) override;

    // Maps tag ids to GCP ids by the names of AprilTag GCPs.
    static std::map<std::uint64_t, std::uint64_t> tagTable(const std::map<std::uint64_t, Bundle::GcpPrior> &gcpPriors);

private:
    void watch(const Bundle *bundle);
    void forget();

    const Bundle *bundle = nullptr;
    ApritagTargetDetector runner;
    ViewPositions cache;
    BundleImagesKey cacheKey;
    QMetaObject::Connection changedConnection;
    QMetaObject::Connection destroyedConnection;
};

std::unique_ptr<SemiAutomaticTargetDetector> createSemiAutomaticTargetDetector(const AbstractGCPParameters &parameters);
std::unique_ptr<AutomaticTargetDetector> createAutomaticTargetDetector(const AbstractGCPParameters *parameters);
int detectionModeOf(const Bundle::GcpPrior &gcp);
int targetShapeOf(const Bundle::GcpPrior &gcp);

// One libapriltag detection as the filter sees it.
struct RawTagDetection
{
    int id = 0;
    int hamming = 0;
    double decisionMargin = 0.0;
    double cx = 0.0;
    double cy = 0.0;
};
// Keeps, per tag id, the accepted detection (margin >= 40, hamming <= 1) of
// highest margin (the first among equals) and moves centres by -0.5 px.
std::map<std::uint64_t, ImagePosition> filterTagDetections(const std::vector<RawTagDetection> &detections);

} // namespace TargetDetectors
