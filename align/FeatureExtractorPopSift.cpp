#include "align/FeatureExtractorPopSift.h"

#include "align/cudasift/AnatomySiftGpu.h"
#include "align/cudasift/CudaException.h"
#include "align/cudasift/PopSiftDownsampling.h"

#include <mutex>
#include <stdexcept>
#include <string>

struct FeatureExtractorPopSift::DeviceState
{
    cudasift::DownsamplingCache<cudasift::AnatomySiftPipeline> pipeline;
    std::mutex mutex;
    int device = 0;
    int level = 1;
    int maxWidth = 0;  // a quarter of the layered-surface width
    int maxHeight = 0; // a quarter of the layered-surface height
    int surfaceWidth = 0;
    int surfaceHeight = 0;
    int octaves = 6;
    int levelsPerOctave = 3;
    int maxFeatures = 250000;
};

FeatureExtractorPopSift::FeatureExtractorPopSift(int level, int device)
    : mLevel(level), mState(std::make_unique<DeviceState>())
{
    mState->device = device;
    mState->level = level;
    cudasift::MakeDeviceCurrent(device);
    if (device < 0 || device >= cudasift::PrintDeviceInformation())
        throw CudaException("CUDA device " + std::to_string(device) + " does not exist");
    const cudasift::CudaDeviceLimits limits = cudasift::QueryDeviceLimits(device);
    mState->surfaceWidth = limits.maxSurfaceWidth;
    mState->surfaceHeight = limits.maxSurfaceHeight;
    mState->maxWidth = limits.maxSurfaceWidth / 4;
    mState->maxHeight = limits.maxSurfaceHeight / 4;
}

FeatureExtractorPopSift::~FeatureExtractorPopSift()
{
    cudasift::MakeDeviceCurrent(mState->device);
    mState->pipeline.clear();
}

std::unique_ptr<mvg::features::Regions> FeatureExtractorPopSift::extract(const mvg::image::Image<unsigned char> &image)
{
    DeviceState &s = *mState;
    std::lock_guard<std::mutex> lock(s.mutex);
    cudasift::MakeDeviceCurrent(s.device);

    const int width = image.Width(), height = image.Height();
    float downsampling = 0.0f;
    if (width >= 1 && height >= 1) {
        const std::uint64_t memory = cudasift::QueryDeviceLimits(s.device).totalMemory;
        cudasift::PopSiftPipelineShape shape;
        shape.maxFeatures = s.maxFeatures;
        shape.octaves = s.octaves;
        shape.levelsPerOctave = s.levelsPerOctave;
        downsampling = cudasift::popSiftDownsampling(width, height, s.maxWidth, s.maxHeight, memory, mLevel, shape);
    }
    cudasift::AnatomySiftPipeline &pipeline = s.pipeline.get(downsampling, [&] {
        cudasift::AnatomySiftConfig config;
        config.peakThreshold = mLevel == 2 || mLevel == 3 ? 0.01f : 0.04f;
        config.edgeLimit = 10.0f;
        config.octaves = s.octaves;
        config.levelsPerOctave = s.levelsPerOctave;
        config.downsampling = downsampling;
        config.maxFeatures = s.maxFeatures;
        config.maxSurfaceWidth = s.surfaceWidth;
        config.maxSurfaceHeight = s.surfaceHeight;
        return std::make_unique<cudasift::AnatomySiftPipeline>(config);
    });
    cudasift::GpuSiftFeatures features;
    if (!pipeline.extract(image.data(), width, height, features))
        throw std::runtime_error("Unable to process image");
    return cudasift::regionsFromGpuFeatures(features);
}
