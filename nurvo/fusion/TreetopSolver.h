#pragma once

#include "nurvo/fusion/AdaptiveMeshFusionOptions.h"
#include "nurvo/fusion/ValueFile.h"

#include <Eigen/Core>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class SrcView;

// The device side of the coarse-to-fine run: one image set per loaded part of the batch in
// work, the range-image integration over them, and the transfers between the parts and the
// images. The batch step calls it in this order: selectDevice once per run; per batch
// beginBatch, addPart per part, createIntegration, integrateView per view (serially), with ray
// inputs uploadRayVotes per part and mergeRayVotes, applyWeightsToBins, uploadNeighbors per part,
// initialize, uploadValues per continued part, optimize, download per part, endBatch. On the host
// road (no device) the rays' uploadRayVotes come before the views instead, because rays and
// views vote into the same NodeData there.
class TreetopSolver {
 public:
  virtual ~TreetopSolver() = default;

  // The run's stop check, for solvers that iterate on the host (a stop is thrown from it).
  virtual void setCancelCheck(std::function<void()>) {}
  virtual void selectDevice(std::int32_t device) = 0;
  // Releases the image sets of the previous batch.
  virtual void beginBatch() = 0;
  // A new image set at the next batch position for `part` (sets A and B), uploaded with the
  // positions, levels and scales; the cube is the root cube of the run. The part stays at its
  // address until endBatch. device is -1 on the host road.
  virtual void addPart(const TGVPart& part, std::int32_t device, float rootSize, const Eigen::Vector3f& origin) = 0;
  virtual void createIntegration(const AdaptiveMeshFusionOptions& options) = 0;
  // Votes of one view into the image sets at the ascending batch positions given.
  virtual void integrateView(const SrcView& view, const std::vector<std::uint32_t>& positions) = 0;
  // The ray votes held in the part's set-A records (before the connectivity overwrites them).
  virtual void uploadRayVotes(std::size_t position, const TGVPart& part) = 0;
  virtual void mergeRayVotes(bool ignoreViewVotesWhereRays, double multiplier) = 0;
  virtual void applyWeightsToBins() = 0;
  virtual void uploadNeighbors(std::size_t position, const TGVPart& part) = 0;
  // Start values of the listed batch positions from their histograms.
  virtual void initialize(const std::vector<int>& fresh) = 0;
  // The stored solver values (u, p, r, q) of a part that resumes from an earlier level.
  virtual void uploadValues(std::size_t position, const TGVPart& part) = 0;
  virtual void optimize() = 0;
  // The solved values (u, p, r, q) back into the part's set-A voxels.
  virtual void download(std::size_t position, TGVPart& part) = 0;
  // Releases the integration; the image sets stay until the next beginBatch.
  virtual void endBatch() = 0;
};
