#pragma once

#include "nurvo/fusion/LinearOctree.h"
#include "nurvo/fusion/MortonCode.h"
#include "nurvo/fusion/ScaleData.h"

#include <Eigen/Core>

#include <cstdint>
#include <functional>
#include <vector>

class RayInputSource;
class Workspace;

using SpawnOctree = LinearOctree<ScaleData, std::plus<ScaleData>>;

// The level whose cells are about three sample radii wide in a root cube of edge extent: the
// coarsest level with cells not wider than 3 r 2^levelBias, clamped to [0, 32]. r must be finite
// and positive (the tasks skip other samples).
std::uint8_t spawnLevel(double r, double extent, double levelBias);

// The key of the level-`level` cell holding X in the root cube [min, min + extent)^3. Positions
// before the cube clamp to cell 0 and positions beyond it to the last cell, per axis.
MortonCode spawnCellKey(const Eigen::Vector3f& X, const Eigen::Vector3f& min, float extent, std::uint8_t level);

// One slice of the fusion's input turned into octree cells: for every sample whose point lies in
// [min, max) it appends the key of the cell at the sample's spawn level with (radius, count 1).
// Tasks are created once, spawned once by one worker thread and destroyed through the base.
template <typename Octree>
class SpawnTask {
 public:
  virtual ~SpawnTask() = default;
  virtual void spawn(std::vector<typename Octree::Node>& out, const Eigen::Vector3f& min, const Eigen::Vector3f& max,
                     float extent, double levelBias) = 0;
};

// The depth map of one workspace view; the view and its maps live only during spawn. A view
// whose depth, mask (when filtered) or normal map cannot be loaded prints "Failed to load view
// (<depth map path>)" on standard error and adds nothing.
class SpawnTaskView : public SpawnTask<SpawnOctree> {
 public:
  SpawnTaskView(const Workspace* workspace, std::int32_t viewIndex, bool geometric, bool filtered)
      : workspace(workspace), viewIndex(viewIndex), geometric(geometric), filtered(filtered) {}
  void spawn(std::vector<SpawnOctree::Node>& out, const Eigen::Vector3f& min, const Eigen::Vector3f& max,
             float extent, double levelBias) override;

  const Workspace* workspace;  // not owned
  std::int32_t viewIndex;
  bool geometric;
  bool filtered;
};

// Several views, spawned in vector order into the same output.
class SpawnTaskMultiView : public SpawnTask<SpawnOctree> {
 public:
  explicit SpawnTaskMultiView(std::vector<SpawnTaskView> views) : views(std::move(views)) {}
  void spawn(std::vector<SpawnOctree::Node>& out, const Eigen::Vector3f& min, const Eigen::Vector3f& max,
             float extent, double levelBias) override;

  std::vector<SpawnTaskView> views;
};

// Rays [first, end) of one ray source: the end point is the sample, the point size its radius.
class SpawnTaskRays : public SpawnTask<SpawnOctree> {
 public:
  SpawnTaskRays(const RayInputSource* source, std::uint64_t first, std::uint64_t end)
      : source(source), first(first), end(end) {}
  void spawn(std::vector<SpawnOctree::Node>& out, const Eigen::Vector3f& min, const Eigen::Vector3f& max,
             float extent, double levelBias) override;

  const RayInputSource* source;  // not owned
  std::uint64_t first;
  std::uint64_t end;
};
