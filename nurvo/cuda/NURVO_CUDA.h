#pragma once

#include "nurvo/NURVOOptions.h"
#include "nurvo/cuda/CudaWorkspaceInterface.h"
#include "nurvo/cuda/cuda_memory.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace nurvo::cuda {

// The GPU record: the PatchMatch options with the device list and the sweep's band layout.
struct NURVOCudaOptions : NURVOOptions
{
    // CUDA device ids of the run, one worker per distinct entry; slot indexes it.
    std::vector<std::int32_t> deviceIds;
    // Horizontal bands swept in parallel.
    std::int32_t bands = 4;
    // Rows of one sweep launch over all bands.
    std::int32_t rowsPerLaunch = 150;
};

// Most source views of one reference view (records of the constant memory).
constexpr int kMaxGpuSources = 20;

// The GPU PatchMatch solver of one reference view: reads the views through
// the workspace interface, leaves the normal and depth maps in its buffers.
// Every CUDA failure is a CudaException; without a device run() throws one.
class NURVO_CUDA
{
public:
    using Options = NURVOCudaOptions;

    NURVO_CUDA(AbstractWorkspaceInterface &workspace, const Options &options);
    ~NURVO_CUDA();
    NURVO_CUDA(const NURVO_CUDA &) = delete;
    NURVO_CUDA &operator=(const NURVO_CUDA &) = delete;

    // The whole computation; true once both maps are in the workspace.
    bool run();

private:
    bool initializeCudaMemory();
    bool initializeRefView();
    bool computeInitialColorSimilarities();
    bool sweep(float perturbation, float stateTransitionProbability);
    bool rotate(int turns);
    bool filter();
    void readBack();

    AbstractWorkspaceInterface &workspace;
    Options options;
    std::unique_ptr<PitchMemory<float, 1>> refImage;
    std::unique_ptr<PitchMemory<float, 2>> nccImage;
    std::unique_ptr<PitchMemory<float, 4>> hypothesisImage;
    std::unique_ptr<TextureObjectArray<float>> sourceTexture;
    std::unique_ptr<PitchMemory<float, 0>> colorSimilarityImage;
    std::unique_ptr<PitchMemory<float, 0>> selectionImage;
    std::unique_ptr<PitchMemory<float, 0>> previousSelectionImage;
    std::unique_ptr<PitchMemory<float, 0>> forwardMessageImage;
    std::unique_ptr<PitchMemory<float, 20>> candidateImage;
    std::unique_ptr<PitchMemory<randStateLCG, 1>> randomStateImage;
};

// The device id of options.slot; std::out_of_range outside deviceIds.
std::int32_t solverDevice(const NURVOCudaOptions &options);

// Refuses, before any device work, what the device code cannot do: bands < 1,
// rowsPerLaunch < bands, sources outside 1 to 20, sides outside 1 to 65535
// (std::invalid_argument naming the value).
void checkSolverInput(const NURVOCudaOptions &options, int width, int height, int sources);

// The seeds of count generators: MT19937 (seed 5489) draws a then b per
// generator, seed = ((a mod 2^16) 2^32) + b.
std::vector<randStateLCG> seedRandomStates(std::size_t count);

// The 30 floats per source (K, Kinv, R, t) of the constant source records.
std::vector<float> sourceRecords(const AbstractWorkspaceInterface &workspace);

// The reference camera after q quarter turns of a W0 x H0 image: A K,
// K^-1 A^-1 and the turned size.
void turnedCamera(int q, int width0, int height0, const float *K, const float *Kinv, float *turnedK,
                  float *turnedKinv, int &width, int &height);

// Peak device bytes per reference pixel with S sources: the six turned images
// (28 + 12 S) and one more while a turn replaces it (max(16, 4 S)).
std::size_t peakDeviceBytesPerPixel(int sources);

// Writes "timer: <name> duration: <ms>ms" to standard output when it ends.
class StageTimer
{
public:
    explicit StageTimer(std::string name);
    ~StageTimer();

private:
    std::string name;
    std::int64_t start;
};

} // namespace nurvo::cuda
