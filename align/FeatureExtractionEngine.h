#pragma once

#include <QDir>

#include <cstdint>
#include <memory>
#include <vector>

class HolmvarenImageSet;
namespace Approximator {
class Proxy;
}

// Extracts the SIFT features of every enabled view of an image set and writes
// each view's feature file pair (FeatureFileNames.h) into the features folder.
// Images are read one at a time, decoded (JPEG, PNG, TIFF) to grey, extracted
// on CUDA devices and CPU extractors, thinned to maxFeatures and written, in a
// oneTBB flow graph that holds at most 3 views per CPU and 4 per GPU extractor.
class FeatureExtractionEngine
{
public:
    // imageSet is not owned and must outlive the engine; the folder must exist.
    FeatureExtractionEngine(HolmvarenImageSet *imageSet, const QDir &featuresFolder);
    ~FeatureExtractionEngine();
    FeatureExtractionEngine(const FeatureExtractionEngine &) = delete;
    FeatureExtractionEngine &operator=(const FeatureExtractionEngine &) = delete;

    void setMaxFeatures(std::int64_t maxFeatures);
    void setCpuExtractorCount(std::uint64_t count);
    void setFeaturesLevel(int level);
    // One GPU extractor per entry; a device whose extractor cannot be built
    // is dropped with one log line. At least one CPU extractor always runs.
    void setCudaDevices(const std::vector<int> &devices);

    // Processes the enabled views; returns the ids of views whose image could
    // not be read or decoded (they get no files). Throws when a file pair
    // cannot be written, when a view extraction fails, and "stopped" on a stop.
    std::vector<std::uint64_t> run(Approximator::Proxy *proxy);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
