#include "nurvo/cuda/NURVO_CUDA.h"

#include "nurvo/cuda/cuda_common.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <random>
#include <stdexcept>

namespace nurvo::cuda {

namespace {

std::int64_t nowMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void refuse(const std::string &what, long long value)
{
    throw std::invalid_argument("GPU PatchMatch: " + what + " " + std::to_string(value) + " is not supported");
}

// The pixel map A of q quarter turns (rows), and its inverse.
void turnMatrices(int q, int width0, int height0, float *A, float *Ainv)
{
    const float w = float(width0 - 1), h = float(height0 - 1);
    // Row-major tables, transposed into column-major below.
    const float turns[4][2][9] = {
        {{1, 0, 0, 0, 1, 0, 0, 0, 1}, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
        {{0, 1, 0, -1, 0, w, 0, 0, 1}, {0, -1, w, 1, 0, 0, 0, 0, 1}},
        {{-1, 0, w, 0, -1, h, 0, 0, 1}, {-1, 0, w, 0, -1, h, 0, 0, 1}},
        {{0, -1, h, 1, 0, 0, 0, 0, 1}, {0, 1, 0, -1, 0, h, 0, 0, 1}},
    };
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            A[c * 3 + r] = turns[q][0][r * 3 + c];
            Ainv[c * 3 + r] = turns[q][1][r * 3 + c];
        }
}

} // namespace

NURVO_CUDA::NURVO_CUDA(AbstractWorkspaceInterface &workspace, const Options &options)
    : workspace(workspace), options(options)
{
}

NURVO_CUDA::~NURVO_CUDA()
{
    runtime::clearLastError();
}

std::int32_t solverDevice(const NURVOCudaOptions &options)
{
    return options.deviceIds.at(static_cast<std::size_t>(options.slot));
}

void checkSolverInput(const NURVOCudaOptions &options, int width, int height, int sources)
{
    if (options.bands < 1)
        refuse("band count", options.bands);
    if (options.rowsPerLaunch < options.bands)
        refuse("rows per launch below the band count:", options.rowsPerLaunch);
    if (sources < 1 || sources > kMaxGpuSources)
        refuse("source view count", sources);
    for (int side : {width, height})
        if (side < 1 || side > 65535)
            refuse("image side", side);
}

std::vector<randStateLCG> seedRandomStates(std::size_t count)
{
    std::mt19937 twister; // default seed 5489
    std::vector<randStateLCG> states(count);
    for (auto &state : states) {
        const auto a = static_cast<std::uint32_t>(twister());
        const auto b = static_cast<std::uint32_t>(twister());
        state = seedFromOutputs(a, b);
    }
    return states;
}

std::vector<float> sourceRecords(const AbstractWorkspaceInterface &workspace)
{
    std::vector<float> records;
    for (int i = 0; i < workspace.size(); ++i) {
        records.insert(records.end(), workspace.srcK(i), workspace.srcK(i) + 9);
        records.insert(records.end(), workspace.srcKinv(i), workspace.srcKinv(i) + 9);
        records.insert(records.end(), workspace.srcR(i), workspace.srcR(i) + 9);
        records.insert(records.end(), workspace.srcT(i), workspace.srcT(i) + 3);
    }
    return records;
}

void turnedCamera(int q, int width0, int height0, const float *K, const float *Kinv, float *turnedK,
                  float *turnedKinv, int &width, int &height)
{
    q = ((q % 4) + 4) % 4;
    float A[9], Ainv[9];
    turnMatrices(q, width0, height0, A, Ainv);
    multiply(A, K, turnedK);
    multiply(Kinv, Ainv, turnedKinv);
    width = q % 2 == 0 ? width0 : height0;
    height = q % 2 == 0 ? height0 : width0;
}

std::size_t peakDeviceBytesPerPixel(int sources)
{
    const std::size_t S = static_cast<std::size_t>(sources);
    return 28 + 12 * S + std::max<std::size_t>(16, 4 * S);
}

StageTimer::StageTimer(std::string name) : name(std::move(name)), start(nowMilliseconds()) {}

StageTimer::~StageTimer()
{
    std::cout << "timer: " << name << " duration: " << (nowMilliseconds() - start) << "ms" << std::endl;
}

} // namespace nurvo::cuda
