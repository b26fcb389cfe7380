#pragma once

#include "nurvo/fusion/ConnectivityEnhancedLinearOctree.h"

#include <Eigen/Core>

#include <string>

// Diagnostic export: one text line "x y z [r g b] [nx ny nz]" per sign change of the value between
// a set-A voxel and a neighbour (face neighbours of lower index, or with `cornerNeighbours` the
// voxels around its corners), at the linear zero crossing between the two centres in world
// coordinates. Colours mark the level of the nearer voxel; normals point from negative to
// positive values (from the voxels' p with `normalsFromP`). Only paths ending in ".xyz" are
// written; failures are reported on standard error. R is AdaptiveVoxelData<VoxelData> or
// AdaptiveVoxelData<VoxelDataTGV>.
template <typename R>
void exportZeroCrossingsXyz(const ConnectivityEnhancedLinearOctree<R>& octree, const std::string& path,
                            bool withColours, bool withNormals, bool normalsFromP, const Eigen::Vector3f& origin,
                            float scale, bool cornerNeighbours);
