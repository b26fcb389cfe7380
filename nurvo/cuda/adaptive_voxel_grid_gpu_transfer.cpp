#include "nurvo/cuda/adaptive_voxel_grid_gpu_transfer.h"

#include "nurvo/fusion/RayVotes.h"

#include <cstring>
#include <stdexcept>

namespace nurvo::cuda::transfer {

namespace {

constexpr const char *kPath = "adaptive_voxel_grid_gpu_transfer";

// Calls fn with the image of a single flag.
template <class Set, class Fn>
void withImage(Set &set, unsigned flag, Fn fn)
{
    switch (flag) {
    case AdaptiveVoxelDataGPU<10>::Transfer::Coordinates: return fn(set.voxel_coordinates);
    case AdaptiveVoxelDataGPU<10>::Transfer::Levels: return fn(set.voxel_levels);
    case AdaptiveVoxelDataGPU<10>::Transfer::Neighbors: return fn(set.voxel_neighbors);
    case AdaptiveVoxelDataGPU<10>::Transfer::Scales: return fn(set.voxel_scales);
    case AdaptiveVoxelDataGPU<10>::Transfer::Values: return fn(set.voxel_values);
    case AdaptiveVoxelDataGPU<10>::Transfer::P: return fn(set.voxel_p);
    case AdaptiveVoxelDataGPU<10>::Transfer::R: return fn(set.voxel_r);
    case AdaptiveVoxelDataGPU<10>::Transfer::Q: return fn(set.voxel_q);
    default: throw std::invalid_argument("not a single transfer flag");
    }
}

} // namespace

std::vector<unsigned char> pack(const AdaptiveVoxelDataGPU<10> &set, unsigned flag, const TGVOctree &octree)
{
    using Transfer = AdaptiveVoxelDataGPU<10>::Transfer;
    switch (flag) {
    case Transfer::Coordinates:
        return packImage(set.voxel_coordinates, octree, [](const Voxel &v, DeviceImage<std::int32_t, 3> im, int i) {
            const auto xyz = v.key.coordinates();
            for (int c = 0; c < 3; ++c)
                im(i, 0, c) = static_cast<std::int32_t>(xyz[c]);
        });
    case Transfer::Levels:
        return packImage(set.voxel_levels, octree,
                         [](const Voxel &v, DeviceImage<std::uint8_t, 1> im, int i) { im(i, 0) = v.key.level; });
    case Transfer::Neighbors:
        return packImage(set.voxel_neighbors, octree, [](const Voxel &v, DeviceImage<std::int32_t, 4> im, int i) {
            for (int f = 0; f < 6; ++f)
                for (int s = 0; s < 4; ++s)
                    im(i, f, s) = static_cast<std::int32_t>(v.neighbors[f][s]);
        });
    case Transfer::Scales:
        return packImage(set.voxel_scales, octree,
                         [](const Voxel &v, DeviceImage<float, 1> im, int i) { im(i, 0) = v.scale; });
    case Transfer::Values:
        return packImage(set.voxel_values, octree,
                         [](const Voxel &v, DeviceImage<float, 1> im, int i) { im(i, 0) = v.value; });
    case Transfer::P:
        return packImage(set.voxel_p, octree, [](const Voxel &v, DeviceImage<HalfBits, 3> im, int i) {
            for (int c = 0; c < 3; ++c)
                im(i, 0, c) = halfThroughFloat(v.p[c]);
        });
    case Transfer::R:
        return packImage(set.voxel_r, octree, [](const Voxel &v, DeviceImage<HalfBits, 3> im, int i) {
            for (int c = 0; c < 3; ++c)
                im(i, 0, c) = halfThroughFloat(v.r[c]);
        });
    case Transfer::Q:
        return packImage(set.voxel_q, octree, [](const Voxel &v, DeviceImage<HalfBits, 6> im, int i) {
            for (int c = 0; c < 6; ++c)
                im(i, 0, c) = halfThroughFloat(v.q[c]);
        });
    default: throw std::invalid_argument("not a single transfer flag");
    }
}

void unpack(const AdaptiveVoxelDataGPU<10> &set, unsigned flag, std::vector<unsigned char> &staging,
            TGVOctree &octree)
{
    using Transfer = AdaptiveVoxelDataGPU<10>::Transfer;
    switch (flag) {
    case Transfer::Values:
        return unpackImage(set.voxel_values, staging, octree,
                           [](Voxel &v, DeviceImage<float, 1> im, int i) { v.value = im(i, 0); });
    case Transfer::P:
        return unpackImage(set.voxel_p, staging, octree, [](Voxel &v, DeviceImage<HalfBits, 3> im, int i) {
            for (int c = 0; c < 3; ++c)
                v.p[c] = halfFromBits(im(i, 0, c));
        });
    case Transfer::R:
        return unpackImage(set.voxel_r, staging, octree, [](Voxel &v, DeviceImage<HalfBits, 3> im, int i) {
            for (int c = 0; c < 3; ++c)
                v.r[c] = halfFromBits(im(i, 0, c));
        });
    case Transfer::Q:
        return unpackImage(set.voxel_q, staging, octree, [](Voxel &v, DeviceImage<HalfBits, 6> im, int i) {
            for (int c = 0; c < 6; ++c)
                v.q[c] = halfFromBits(im(i, 0, c));
        });
    default: throw std::invalid_argument("not a downloadable transfer flag");
    }
}

bool allocated(const AdaptiveVoxelDataGPU<10> &set, unsigned flag)
{
    bool out = false;
    withImage(set, flag, [&out](const auto &image) { out = image.data != nullptr; });
    return out;
}

void write(AdaptiveVoxelDataGPU<10> &set, unsigned flag, const std::vector<unsigned char> &staging)
{
    withImage(set, flag, [&staging](auto &image) {
        using T = std::remove_pointer_t<decltype(image.data.get())>;
        image.writeData(reinterpret_cast<const T *>(staging.data()), image.pitch);
    });
    if (flag != AdaptiveVoxelDataGPU<10>::Transfer::Coordinates) {
        adaptive_runtime::checkLastError(kPath, "upload", __LINE__);
        adaptive_runtime::synchronize(kPath, "upload", __LINE__);
    }
}

std::vector<unsigned char> read(const AdaptiveVoxelDataGPU<10> &set, unsigned flag)
{
    std::vector<unsigned char> staging;
    withImage(set, flag, [&staging](const auto &image) {
        using T = std::remove_pointer_t<decltype(image.data.get())>;
        staging = stagingCopy(image);
        image.readData(reinterpret_cast<T *>(staging.data()), image.pitch);
    });
    return staging;
}

std::vector<unsigned char> uploadNodeDoubles(const TGVOctree &octree, std::size_t pitch)
{
    std::vector<unsigned char> staging(11 * pitch, 0);
    ::uploadNodeDoubles(octree, staging.data(), pitch);
    return staging;
}

void synchronizeAfterCoordinates() { adaptive_runtime::synchronize(kPath, "upload", __LINE__); }

} // namespace nurvo::cuda::transfer

namespace nurvo::cuda {

void AdaptiveVoxelDataGPU<10>::uploadRayVotes(const TGVOctree &octree)
{
    constexpr const char *path = "adaptive_voxel_grid_gpu_transfer";
    const std::uint64_t n = octree.setASize;
    if (n > capacity)
        throw std::runtime_error("uploadRayVotes: octree larger than GPU allocation");
    setASize = static_cast<std::uint32_t>(n);
    adaptive_runtime::setDevice(device, path, "uploadRayVotes", __LINE__);
    if (n == 0)
        return;
    if (!voxel_neighbors.data)
        throw std::runtime_error("uploadRayVotes: voxel_neighbors is not initialized");
    const std::vector<unsigned char> staging = transfer::uploadNodeDoubles(octree, voxel_neighbors.pitch);
    runtime::copy2D(reinterpret_cast<unsigned char *>(voxel_neighbors.data.get()) + 11 * voxel_neighbors.pitch,
                    voxel_neighbors.pitch, staging.data(), voxel_neighbors.pitch, n * sizeof(float), 11, true);
    adaptive_runtime::checkLastError(path, "uploadRayVotes", __LINE__);
    adaptive_runtime::synchronize(path, "uploadRayVotes", __LINE__);
}

} // namespace nurvo::cuda
