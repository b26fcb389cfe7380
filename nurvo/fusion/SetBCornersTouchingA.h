#pragma once

#include "nurvo/fusion/ConnectivityEnhancedLinearOctree.h"
#include "nurvo/fusion/StaticVector.h"

#include <cstdint>

// The corners of set-B voxel i that lie on the boundary of the set-A cell `setAKey`, from the
// voxel's face connectivity; std::runtime_error "voxel B corners to A find logic error N" when
// the voxel does not touch the set-A cell.
template <typename R>
StaticVector<unsigned char, 8> setBCornersTouchingA(const ConnectivityEnhancedLinearOctree<R>& octree,
                                                    std::uint64_t i, const MortonCode& setAKey);
