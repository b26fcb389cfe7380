#pragma once

#include "nurvo/cuda/adaptive_voxel_grid_gpu.h"
#include "nurvo/fusion/ConnectivityEnhancedLinearOctree.h"
#include "nurvo/fusion/VoxelDataTGV.h"

#include <Imath/half.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <cmath>
#include <stdexcept>
#include <vector>

// Moving voxel fields between a loaded part and its device images. Each image
// is staged in one host copy with the device's layout and pitch (packImage /
// unpackImage, plain host code) and moved with one pitched 2-D copy.
namespace nurvo::cuda {

using TGVOctree = ConnectivityEnhancedLinearOctree<AdaptiveVoxelData<VoxelDataTGV>>;

// A host copy of image's whole allocation (C x height rows of pitch bytes), zero-filled.
template <class T, int C>
std::vector<unsigned char> stagingCopy(const PitchMemory<T, C> &image)
{
    return std::vector<unsigned char>(image.rows() * image.pitch, 0);
}

template <class T, int C>
DeviceImage<T, C> stagingView(const PitchMemory<T, C> &image, std::vector<unsigned char> &staging)
{
    return {reinterpret_cast<T *>(staging.data()), static_cast<int>(image.pitch), static_cast<int>(image.height)};
}

// Half through single precision and back: finite values and infinities keep their bits, NaN becomes 0x7FFF.
inline HalfBits halfThroughFloat(Imath::half h) { return floatToHalf(float(h)); }
inline Imath::half halfFromBits(HalfBits bits)
{
    Imath::half h;
    h.setBits(floatToHalf(halfToFloat(bits)));
    return h;
}

// The staging copy of image with field(voxel, view, i) written for every voxel of sets A and B.
template <class T, int C, class Fn>
std::vector<unsigned char> packImage(const PitchMemory<T, C> &image, const TGVOctree &octree, Fn field)
{
    std::vector<unsigned char> staging = stagingCopy(image);
    const DeviceImage<T, C> view = stagingView(image, staging);
    tbb::parallel_for(tbb::blocked_range<unsigned>(0, static_cast<unsigned>(octree.voxels.size()), 1),
                      [&](const tbb::blocked_range<unsigned> &r) {
                          for (unsigned i = r.begin(); i != r.end(); ++i)
                              field(octree.voxels[i], view, static_cast<int>(i));
                      });
    return staging;
}

// Reads field(voxel, view, i) back from a staging copy into the set-A voxels.
template <class T, int C, class Fn>
void unpackImage(const PitchMemory<T, C> &image, std::vector<unsigned char> &staging, TGVOctree &octree, Fn field)
{
    const DeviceImage<T, C> view = stagingView(image, staging);
    tbb::parallel_for(tbb::blocked_range<unsigned>(0, static_cast<unsigned>(octree.setASize), 1),
                      [&](const tbb::blocked_range<unsigned> &r) {
                          for (unsigned i = r.begin(); i != r.end(); ++i)
                              field(octree.voxels[i], view, static_cast<int>(i));
                      });
}

namespace transfer {

using Voxel = AdaptiveVoxelData<VoxelDataTGV>;

// Staging copy of one image of the set (flag: a single Transfer bit).
std::vector<unsigned char> pack(const AdaptiveVoxelDataGPU<10> &set, unsigned flag, const TGVOctree &octree);
// Writes the set-A fields of one image (Values, P, R or Q) from its staging copy.
void unpack(const AdaptiveVoxelDataGPU<10> &set, unsigned flag, std::vector<unsigned char> &staging,
            TGVOctree &octree);
// Copies a staging copy to the image of flag when it is allocated, then checks the device.
void write(AdaptiveVoxelDataGPU<10> &set, unsigned flag, const std::vector<unsigned char> &staging);
// The image of flag read into a staging copy; empty when the image is not allocated.
std::vector<unsigned char> read(const AdaptiveVoxelDataGPU<10> &set, unsigned flag);
bool allocated(const AdaptiveVoxelDataGPU<10> &set, unsigned flag);
// The host staging of uploadRayVotes: 11 rows of pitch bytes, row k holding accumulator k of
// every set-A voxel's NodeData as a float (column i = voxel i), the rest zero.
std::vector<unsigned char> uploadNodeDoubles(const TGVOctree &octree, std::size_t pitch);
// The synchronisation that follows the coordinates step of every upload.
void synchronizeAfterCoordinates();

constexpr unsigned kUploadOrder[] = {1, 2, 4, 16, 32, 64, 128, 256};
constexpr unsigned kDownloadOrder[] = {32, 64, 128, 256};

} // namespace transfer

template <unsigned T, class Octree>
void AdaptiveVoxelDataGPU<10>::upload(const Octree &octree)
{
    if (octree.voxels.size() > capacity)
        throw std::runtime_error("Size of the octree is greater than the allocated size");
    setASize = static_cast<std::uint32_t>(octree.setASize);
    for (unsigned flag : transfer::kUploadOrder) {
        if ((T & flag) && transfer::allocated(*this, flag))
            transfer::write(*this, flag, transfer::pack(*this, flag, octree));
        if (flag == Transfer::Coordinates)
            transfer::synchronizeAfterCoordinates();
    }
}

template <unsigned T, class Octree>
void AdaptiveVoxelDataGPU<10>::download(Octree &octree)
{
    for (unsigned flag : transfer::kDownloadOrder)
        if ((T & flag) && transfer::allocated(*this, flag)) {
            std::vector<unsigned char> staging = transfer::read(*this, flag);
            transfer::unpack(*this, flag, staging, octree);
        }
}

} // namespace nurvo::cuda
