#pragma once

#include "camera/mvg/image/Image.h"
#include "camera/mvg/image/Pixel.h"

#include <QImage>
#include <QObject>
#include <QRunnable>
#include <QSize>
#include <QString>
#include <QVariant>

#include <atomic>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class AbstractFeatureExtractor;
namespace mvg::features {
class Regions;
}

namespace ImageExtraction::SmartAlgorithm {

// The record of one frame under smart selection; +infinity marks a value
// not computed yet or whose computation failed.
struct InputsOutputs
{
    static constexpr double notComputed = std::numeric_limits<double>::infinity();

    unsigned long frameIndex = 0;
    unsigned long referenceIndex = 0;
    std::shared_ptr<QImage> image;
    QSize imageSize;
    std::shared_ptr<mvg::features::Regions> referenceRegions;
    std::shared_ptr<mvg::features::Regions> regions;
    double overlap = notComputed;
    double matching = notComputed;
    double blurriness = notComputed;
    double score = 0.0;
};

namespace Utils {

class ImgOverlapInterface;

// SIFT on a set of GPUs, each extraction on the least-loaded device (the
// first on a tie). Shared by all feature calculators.
class ImgFeatureExtractionCuda
{
public:
    // One GPU extractor per device id; a device whose extractor cannot be set
    // up is left out.
    ImgFeatureExtractionCuda(int qualityLevel, const std::vector<int> &cudaDevices);
    // Runs on the given extractors instead of CUDA devices.
    ImgFeatureExtractionCuda(int qualityLevel, std::vector<std::unique_ptr<AbstractFeatureExtractor>> extractors);
    ~ImgFeatureExtractionCuda();
    ImgFeatureExtractionCuda(const ImgFeatureExtractionCuda &) = delete;
    ImgFeatureExtractionCuda &operator=(const ImgFeatureExtractionCuda &) = delete;

    // Throws std::runtime_error("Cuda device not present") without devices,
    // and whatever the device's extractor throws.
    std::shared_ptr<mvg::features::Regions> extract(const mvg::image::Image<unsigned char> &grey);
    int qualityLevel() const { return mQualityLevel; }

private:
    struct Device
    {
        std::atomic<unsigned long> load{0};
        std::unique_ptr<AbstractFeatureExtractor> extractor;
    };
    std::vector<std::unique_ptr<Device>> mDevices;
    int mQualityLevel;
    std::mutex mMutex;
};

// Blurriness in (0, 1] from the mean squared Sobel gradient: 1 for a flat
// frame, towards 0 for sharp ones; 0 without an image.
class ImgBlurriness
{
public:
    void calculate();

    std::shared_ptr<QImage> image;
    double value = 0.0;
};

} // namespace Utils

// A 24- to 31-bit frame as RGB bytes, a 32- to 39-bit frame as RGBA bytes
// weighted by alpha, row by row with the frame's stride; false for others.
bool qImageToRgbImage(const QImage &frame, mvg::image::Image<mvg::image::RGBColor> &out);

// One measurement of one frame, run once on a thread pool. Each calculator
// catches everything its work throws, leaves its outputs undetermined and
// always emits finished.
class Calculate : public QObject, public QRunnable
{
    Q_OBJECT
public:
    std::shared_ptr<InputsOutputs> record;

Q_SIGNALS:
    void finished(std::shared_ptr<InputsOutputs> record);
};

// SIFT features: on the GPU pool, else on the processor.
class FeatureExtraction : public Calculate
{
    Q_OBJECT
public:
    explicit FeatureExtraction(std::shared_ptr<Utils::ImgFeatureExtractionCuda> cuda);
    ~FeatureExtraction() override;
    void run() override;

private:
    std::shared_ptr<Utils::ImgFeatureExtractionCuda> mCuda;
    std::unique_ptr<AbstractFeatureExtractor> mCpu;
};

class Blurriness : public Calculate
{
    Q_OBJECT
public:
    void run() override;

private:
    Utils::ImgBlurriness mMeasure;
};

// Matching fraction and overlap against the reference frame (homography).
class Overlap : public Calculate
{
    Q_OBJECT
public:
    Overlap();
    ~Overlap() override;
    void run() override;

private:
    std::unique_ptr<Utils::ImgOverlapInterface> mEstimator;
};

// The weighted score of overlap, matching and blurriness; 0 when any of them
// is undetermined.
class Score : public Calculate
{
    Q_OBJECT
public:
    explicit Score(const std::map<QString, QVariant> &parameters) : mParameters(parameters) {}
    void run() override;

private:
    std::map<QString, QVariant> mParameters;
};

} // namespace ImageExtraction::SmartAlgorithm
