#pragma once

#include "nurvo/cuda/adaptive_integration_voxel.h"
#include "nurvo/cuda/cuda_memory.h"

#include <cstdint>

class SrcView;

// A dense box of cubic voxels on the GPU (ten vote counts, a half-precision
// dual vector p and the value u per voxel) and its total-variation
// integration. Every kernel calls one per-voxel function below, which the host
// tests run in plain loops.
namespace nurvo::cuda {

// Kernel-side view of a 3-D pitched buffer: slice z, grid row y and channel c
// at row (z x height + y) x C + c.
template <class T, int C>
struct DeviceImage3D
{
    T *data = nullptr;
    int pitch = 0;
    int height = 0;

    NURVO_HD T &operator()(int x, int y, int z, int c = 0) const
    {
        const std::size_t row = (static_cast<std::size_t>(z) * height + y) * C + c;
        return *(reinterpret_cast<T *>(reinterpret_cast<char *>(data) + row * static_cast<std::size_t>(pitch)) + x);
    }
};

template <int Bins>
struct VoxelDataGPUDev;

template <>
struct VoxelDataGPUDev<10>
{
    DeviceImage3D<std::uint8_t, 10> bins;
    DeviceImage3D<HalfBits, 3> p;
    DeviceImage3D<float, 1> u;
};

template <int Bins = 10>
class VoxelDataGPU;

template <class Data>
class VoxelGridGPU;

// The view every kernel receives by value.
template <>
class VoxelGridGPU<VoxelDataGPUDev<10>>
{
public:
    int grid_size[3];
    float origin[3];
    float voxel_size;
    VoxelDataGPUDev<10> data;

    NURVO_HD bool isVoxelValid(int x, int y, int z) const
    {
        return x >= 0 && y >= 0 && z >= 0 && x < grid_size[0] && y < grid_size[1] && z < grid_size[2];
    }
    NURVO_HD void calculateVoxelCenter(int x, int y, int z, float *out) const
    {
        const int i[3] = {x, y, z};
        for (int a = 0; a < 3; ++a)
            out[a] = origin[a] + voxel_size * (float(i[a]) + 0.5f);
    }
    NURVO_HD void getVoxelCoordinate(const float *P, float *out) const
    {
        for (int a = 0; a < 3; ++a)
            out[a] = (P[a] - origin[a]) / voxel_size - 0.5f;
    }
};

using VoxelGridView = VoxelGridGPU<VoxelDataGPUDev<10>>;

// The host grid: three zero-filled 3-D pitched buffers of X x Y x Z voxels.
template <>
class VoxelGridGPU<VoxelDataGPU<10>>
{
public:
    VoxelGridGPU(int x, int y, int z, const float *origin, float voxel_size);

    // Allocates the buffers on the current device, every byte zero.
    void initializeMemory();
    VoxelGridView deviceView() const;

    int grid_size[3];
    float origin[3];
    float voxel_size;
    PitchMemory<std::uint8_t, 10> bins; // rows: Z x Y x 10
    PitchMemory<HalfBits, 3> p;
    PitchMemory<float, 1> u;
};

using DenseVoxelGrid = VoxelGridGPU<VoxelDataGPU<10>>;

struct LinearInterpolator
{
    NURVO_HD static float Interpolate(float a0, float a1, float t) { return (1.f - t) * a0 + t * a1; }
    NURVO_HD static float Interpolate(const float *v, float tx, float ty)
    {
        return Interpolate(Interpolate(v[0], v[1], tx), Interpolate(v[2], v[3], tx), ty);
    }
    // v[dz * 4 + dy * 2 + dx]
    NURVO_HD static float Interpolate(const float *v, float tx, float ty, float tz)
    {
        return Interpolate(Interpolate(v, tx, ty), Interpolate(v + 4, tx, ty), tz);
    }
};

template <class Data, class Interpolator>
class VoxelGridInterpolationGPU;

// Trilinear u of a grid at a world point; linear extrapolation beyond the outermost centres.
template <class Interpolator>
class VoxelGridInterpolationGPU<VoxelDataGPUDev<10>, Interpolator>
{
public:
    NURVO_HD explicit VoxelGridInterpolationGPU(const VoxelGridView &grid) : grid(grid) {}

    NURVO_HD float get(const float *P) const
    {
        float g[3];
        grid.getVoxelCoordinate(P, g);
        int b[3];
        float t[3];
        for (int a = 0; a < 3; ++a) {
            if (grid.grid_size[a] < 2) { // one layer thick: read on that layer
                b[a] = 0;
                t[a] = 0.f;
                continue;
            }
            const int i0 = int(floorf(g[a]));
            b[a] = i0 < 0 ? 0 : (i0 > grid.grid_size[a] - 2 ? grid.grid_size[a] - 2 : i0);
            t[a] = g[a] - float(b[a]);
        }
        float v[8];
        for (int k = 0; k < 8; ++k) {
            const int d[3] = {k & 1, (k >> 1) & 1, (k >> 2) & 1};
            int idx[3];
            for (int a = 0; a < 3; ++a)
                idx[a] = grid.grid_size[a] < 2 ? 0 : b[a] + d[a];
            v[k] = grid.data.u(idx[0], idx[1], idx[2]);
        }
        return Interpolator::Interpolate(v, t[0], t[1], t[2]);
    }

    VoxelGridView grid;
};

// --- Per-voxel work of the dense kernels.

// The bin centres of the dense model: -inf, the eight interior centres, +inf.
struct DenseBinCenters
{
    float c[10] = {-INFINITY, -0.875f, -0.625f, -0.375f, -0.125f, 0.125f, 0.375f, 0.625f, 0.875f, INFINITY};
};

struct DenseVote
{
    float delta;
    float occlusionDepth;
};

// One view's vote for voxel (x, y, z); depth is width x height, row py at depth(px, py).
NURVO_HD void integrateDenseVoxel(const VoxelGridView &grid, const SrcCamera &cam, DeviceImage<float, 1> depth,
                                  DenseVote vote, int x, int y, int z)
{
    float V[3];
    grid.calculateVoxelCenter(x, y, z, V);
    float pxf, pyf;
    if (!projectSrc(cam, V, pxf, pyf)) // behind the camera: no vote
        return;
    pxf = floorf(pxf);
    pyf = floorf(pyf);
    if (!(pxf >= 0.f && pyf >= 0.f && pxf < float(cam.width) && pyf < float(cam.height)))
        return;
    const int px = int(pxf), py = int(pyf);
    const float d = depth(px, py);
    if (d == 0.f)
        return;
    float P[3], C[3];
    unprojectSrc(cam, float(px), float(py), d, P);
    cameraCenter(cam, C);
    const float toSurface[3] = {P[0] - C[0], P[1] - C[1], P[2] - C[2]};
    const float toVoxel[3] = {V[0] - C[0], V[1] - C[1], V[2] - C[2]};
    const float sdf = length3(toSurface) - length3(toVoxel);
    if (sdf < -vote.occlusionDepth)
        return;
    std::uint8_t &n = grid.data.bins(x, y, z, binOfDistance(sdf / vote.delta));
    if (n < 255) // saturates instead of wrapping
        ++n;
}

NURVO_HD void initializeDenseVoxel(const VoxelGridView &grid, const DenseBinCenters &k, int x, int y, int z)
{
    float sum = 0.f;
    for (int b = 0; b < 10; ++b)
        sum += clampf(k.c[b], -1.f, 1.f) * float(grid.data.bins(x, y, z, b));
    grid.data.u(x, y, z) = clampf(sum, -1.f, 1.f);
}

// Forward differences of u, 0 on the last layer of each axis.
NURVO_HD void denseGradientU(const VoxelGridView &grid, int x, int y, int z, float *g)
{
    const float u = grid.data.u(x, y, z);
    g[0] = grid.data.u(x + 1 < grid.grid_size[0] ? x + 1 : x, y, z) - u;
    g[1] = grid.data.u(x, y + 1 < grid.grid_size[1] ? y + 1 : y, z) - u;
    g[2] = grid.data.u(x, y, z + 1 < grid.grid_size[2] ? z + 1 : z) - u;
}

// Backward divergence of p, each axis 0 on its first layer.
NURVO_HD float denseDivergenceP(const VoxelGridView &grid, int x, int y, int z)
{
    const auto &p = grid.data.p;
    return (halfToFloat(p(x, y, z, 0)) - halfToFloat(p(x > 0 ? x - 1 : x, y, z, 0))) +
           (halfToFloat(p(x, y, z, 1)) - halfToFloat(p(x, y > 0 ? y - 1 : y, z, 1))) +
           (halfToFloat(p(x, y, z, 2)) - halfToFloat(p(x, y, z > 0 ? z - 1 : z, 2)));
}

NURVO_HD void updateDenseP(const VoxelGridView &grid, float tau, float theta, int x, int y, int z)
{
    float g[3], q[3];
    denseGradientU(grid, x, y, z, g);
    for (int a = 0; a < 3; ++a)
        q[a] = halfToFloat(grid.data.p(x, y, z, a)) + (tau / theta) * g[a];
    const float scale = 1.f / fmaxf(1.f, length3(q));
    for (int a = 0; a < 3; ++a)
        grid.data.p(x, y, z, a) = floatToHalf(q[a] * scale);
}

struct DenseUStep
{
    float theta;
    float lambda;
    float emptySpaceWeight;
    float epsilon;
};

NURVO_HD void updateDenseU(const VoxelGridView &grid, const DenseBinCenters &k, DenseUStep s, int x, int y, int z)
{
    const float u = grid.data.u(x, y, z);
    int interval = 0;
    for (int j = 1; j <= 8; ++j)
        if (k.c[j] <= u)
            interval = j;
    float below = 0.f, above = 0.f;
    for (int b = 0; b < 10; ++b) {
        const float w = k.c[b] > 1.f ? s.emptySpaceWeight : 1.f;
        const float term = w * float(grid.data.bins(x, y, z, b));
        if (b <= interval)
            below += term;
        else
            above += term;
    }
    float v = u + s.theta * s.lambda * (above - below);
    v = clampf(v, k.c[interval] - s.epsilon, k.c[interval + 1] + s.epsilon);
    grid.data.u(x, y, z) = clampf(v + s.theta * denseDivergenceP(grid, x, y, z), -1.f, 1.f);
}

NURVO_HD void interpolateDenseVoxel(const VoxelGridView &destination, const VoxelGridView &source, int x, int y,
                                    int z)
{
    float P[3];
    destination.calculateVoxelCenter(x, y, z, P);
    const VoxelGridInterpolationGPU<VoxelDataGPUDev<10>, LinearInterpolator> sampler(source);
    destination.data.u(x, y, z) = clampf(sampler.get(P), -1.f, 1.f);
}

// The dense TV integration over a grid it does not own. Every constructor
// uploads the bin centres to the current device.
class RangeImageIntegrationGPU
{
public:
    explicit RangeImageIntegrationGPU(DenseVoxelGrid &grid);
    RangeImageIntegrationGPU(DenseVoxelGrid &grid, float delta);
    RangeImageIntegrationGPU(DenseVoxelGrid &grid, float delta, float occlusion_depth);

    // 1 % of the grid's largest extent.
    static float defaultDelta(const DenseVoxelGrid &grid);

    void initializeConstantMemory();
    // depth: view.width x view.height floats, row after row, 0 = none.
    void integrate(const SrcCamera &view, const float *depth);
    void integrate(const SrcView &view);
    void initialize();
    void initialize(const DenseVoxelGrid &coarse);
    void optimize();

    DenseVoxelGrid &grid;
    float delta;
    float occlusion_depth;
    std::uint64_t iterations = 250;
    float tau = 1.f / 6.f;
    float theta = 0.02f;
    float lambda = 0.08f;
    float empty_space_weight = 0.25f;
    float epsilon = 0.00001f;
};

// The dense kernels' launchers (voxel_grid_gpu.cu; without CUDA each fails as "no device").
namespace dense_kernels {
void uploadBinCenters(const DenseBinCenters &centers);
void integrate(const VoxelGridView &grid, const SrcCamera &camera, DeviceImage<float, 1> depth, DenseVote vote);
void initialize(const VoxelGridView &grid);
void interpolate(const VoxelGridView &destination, const VoxelGridView &source);
void optimize(const VoxelGridView &grid, std::uint64_t iterations, float tau, DenseUStep s);
} // namespace dense_kernels

} // namespace nurvo::cuda
