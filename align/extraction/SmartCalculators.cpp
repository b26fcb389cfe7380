#include "align/extraction/SmartCalculators.h"

#include "align/AbstractFeatureExtractor.h"
#include "align/FeatureExtractorCPU.h"
#include "align/FeatureExtractorPopSift.h"
#include "align/extraction/SmartScores.h"
#include "camera/ImageUtils.h"
#include "camera/mvg/features/Regions.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <stdexcept>

namespace ImageExtraction::SmartAlgorithm {
namespace Utils {

ImgFeatureExtractionCuda::ImgFeatureExtractionCuda(int qualityLevel, const std::vector<int> &cudaDevices)
    : mQualityLevel(qualityLevel)
{
    for (int device : cudaDevices) {
        try {
            auto entry = std::make_unique<Device>();
            entry->extractor = std::make_unique<FeatureExtractorPopSift>(qualityLevel, device);
            mDevices.push_back(std::move(entry));
        } catch (const std::exception &) {
            // A device that cannot extract is left to the processor path.
        }
    }
}

ImgFeatureExtractionCuda::ImgFeatureExtractionCuda(int qualityLevel,
                                                   std::vector<std::unique_ptr<AbstractFeatureExtractor>> extractors)
    : mQualityLevel(qualityLevel)
{
    for (auto &extractor : extractors) {
        auto entry = std::make_unique<Device>();
        entry->extractor = std::move(extractor);
        mDevices.push_back(std::move(entry));
    }
}

ImgFeatureExtractionCuda::~ImgFeatureExtractionCuda() = default;

std::shared_ptr<mvg::features::Regions> ImgFeatureExtractionCuda::extract(const mvg::image::Image<unsigned char> &grey)
{
    Device *chosen = nullptr;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mDevices.empty())
            throw std::runtime_error("Cuda device not present");
        for (const auto &device : mDevices)
            if (!chosen || device->load.load() < chosen->load.load())
                chosen = device.get();
        ++chosen->load;
    }
    struct Release
    {
        ImgFeatureExtractionCuda *pool;
        Device *device;
        ~Release()
        {
            std::lock_guard<std::mutex> lock(pool->mMutex);
            --device->load;
        }
    } release{this, chosen};
    return std::shared_ptr<mvg::features::Regions>(chosen->extractor->extract(grey));
}

void ImgBlurriness::calculate()
{
    value = 0.0;
    if (!image || image->isNull())
        return;
    const cv::Mat colour = QImageToCvMat(*image, true);
    cv::Mat grey;
    if (colour.channels() == 1)
        grey = colour;
    else
        cv::cvtColor(colour, grey, colour.channels() == 4 ? cv::COLOR_BGRA2GRAY : cv::COLOR_BGR2GRAY);
    cv::Mat gx, gy;
    cv::Sobel(grey, gx, CV_32F, 1, 0, 3, 1, 0, cv::BORDER_DEFAULT);
    cv::Sobel(grey, gy, CV_32F, 0, 1, 3, 1, 0, cv::BORDER_DEFAULT);
    const double nx = cv::norm(gx, cv::NORM_L2), ny = cv::norm(gy, cv::NORM_L2);
    const double e = (nx * nx + ny * ny) / (double(grey.rows) * double(grey.cols));
    const double x = 1e6 / (e + 1e-6);
    value = x > 35000.0 ? 1.0 : x / 35000.0;
}

} // namespace Utils

bool qImageToRgbImage(const QImage &frame, mvg::image::Image<mvg::image::RGBColor> &out)
{
    if (frame.isNull())
        return false;
    const int depth = frame.depth();
    if (depth < 24 || depth > 39)
        return false;
    out.resize(frame.width(), frame.height(), false);
    for (int y = 0; y < frame.height(); ++y) {
        const uchar *row = frame.constScanLine(y);
        for (int x = 0; x < frame.width(); ++x) {
            if (depth < 32) {
                const uchar *p = row + 3 * x;
                out(y, x) = mvg::image::RGBColor(p[0], p[1], p[2]);
            } else {
                const uchar *p = row + 4 * x;
                const float weight = p[3] / 255.f;
                out(y, x) = mvg::image::RGBColor(static_cast<unsigned char>(p[0] * weight),
                                                 static_cast<unsigned char>(p[1] * weight),
                                                 static_cast<unsigned char>(p[2] * weight));
            }
        }
    }
    return true;
}

FeatureExtraction::FeatureExtraction(std::shared_ptr<Utils::ImgFeatureExtractionCuda> cuda) : mCuda(std::move(cuda)) {}

FeatureExtraction::~FeatureExtraction() = default;

void FeatureExtraction::run()
{
    try {
        mvg::image::Image<mvg::image::RGBColor> colour;
        if (record->image && qImageToRgbImage(*record->image, colour)) {
            mvg::image::Image<unsigned char> grey(colour.Width(), colour.Height(), false);
            for (int y = 0; y < colour.Height(); ++y)
                for (int x = 0; x < colour.Width(); ++x) {
                    const auto &p = colour(y, x);
                    grey(y, x) = static_cast<unsigned char>(0.3 * p.r() + 0.59 * p.g() + 0.11 * p.b());
                }
            try {
                record->regions = mCuda->extract(grey);
            } catch (const std::exception &) {
                if (!mCpu)
                    mCpu = std::make_unique<FeatureExtractorCPU>(mCuda->qualityLevel());
                record->regions = std::shared_ptr<mvg::features::Regions>(mCpu->extract(grey));
            }
        }
    } catch (...) {
        record->regions.reset();
    }
    Q_EMIT finished(record);
}

void Blurriness::run()
{
    try {
        mMeasure.image = record->image;
        mMeasure.calculate();
        record->blurriness = mMeasure.value;
    } catch (...) {
        record->blurriness = InputsOutputs::notComputed;
    }
    Q_EMIT finished(record);
}

Overlap::Overlap() : mEstimator(std::make_unique<Utils::ImgOverlapHomography>()) {}
Overlap::~Overlap() = default;

void Overlap::run()
{
    try {
        mEstimator->setInputs(record->referenceRegions, record->regions, record->imageSize, 0.75);
        mEstimator->match();
        mEstimator->computeOverlap();
        record->matching = mEstimator->matching;
        record->overlap = mEstimator->overlap;
    } catch (...) {
        record->matching = InputsOutputs::notComputed;
        record->overlap = InputsOutputs::notComputed;
    }
    Q_EMIT finished(record);
}

void Score::run()
{
    try {
        if (std::isfinite(record->blurriness) && std::isfinite(record->overlap) && std::isfinite(record->matching)) {
            Utils::ImgWeightedScore weighted(mParameters);
            const double wanted = parameterAsDouble(mParameters, QStringLiteral("wanted_overlap"));
            weighted.addScore(std::make_shared<Utils::ImgOverlapScore>(record->overlap, wanted));
            weighted.addScore(std::make_shared<Utils::ImgMatchingScore>(record->matching));
            weighted.addScore(std::make_shared<Utils::ImgBlurScore>(record->blurriness));
            record->score = weighted.combinedScore();
        } else {
            record->score = 0.0;
        }
    } catch (...) {
        record->score = 0.0;
    }
    Q_EMIT finished(record);
}

} // namespace ImageExtraction::SmartAlgorithm
