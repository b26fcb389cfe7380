#pragma once

#include "nurvo/fusion/AdaptiveVoxelData.h"
#include "nurvo/fusion/MortonCode.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <cstdint>
#include <vector>

// One loaded part of the adaptive octree: the part's own leaves (set A, solved) followed by the
// touching leaves of neighbouring parts (set B, boundary values), each set sorted by key, every
// voxel with the indices of the voxels across its six faces. R is
// AdaptiveVoxelData<VoxelData> or AdaptiveVoxelData<VoxelDataTGV>.
template <typename R>
class ConnectivityEnhancedLinearOctree {
 public:
  std::uint64_t setASize = 0;
  std::vector<R> voxels;  // set A at [0, setASize), set B after it

  // Calls fn(i) for every set-A index in parallel; an exception from fn cancels the loop.
  template <typename Fn>
  void ForEachVoxelDo(Fn&& fn) {
    forEachIn(static_cast<unsigned>(setASize), fn);
  }
  // Calls fn(i) for every index of set A and set B in parallel.
  template <typename Fn>
  void ForEachABVoxelDo(Fn&& fn) {
    forEachIn(static_cast<unsigned>(voxels.size()), fn);
  }

  // Fills every voxel's face slots from scratch: slot 0 holds a same-level or one level coarser
  // neighbour, or slots 0..m-1 the m finer ones. Requires leaves that are 2:1 balanced across
  // faces; throws std::runtime_error "Unable to add neighbor to voxel data!" otherwise.
  void calculateConnectivityParallel();

  // The smallest cell containing all set-A voxels; std::runtime_error without set-A voxels.
  MortonCode setAKey() const;

 private:
  template <typename Fn>
  static void forEachIn(unsigned end, Fn& fn) {
    tbb::parallel_for(tbb::blocked_range<unsigned>(0, end, 1), [&fn](const tbb::blocked_range<unsigned>& r) {
      for (unsigned i = r.begin(); i != r.end(); ++i) fn(i);
    });
  }
};
