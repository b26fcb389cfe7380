#pragma once

#include "nurvo/fusion/TreetopSolver.h"
#include "nurvo/integration/AdaptiveRangeImageIntegration.h"

#include <functional>
#include <vector>

// The host road of the coarse-to-fine run: the loaded parts are the voxel store (no image sets,
// no transfers). Rays and views both vote into the voxels' NodeData, so the batch step runs the
// rays first: uploadRayVotes sets each part's ray votes aside (11 floats per set-A voxel) and
// clears NodeData; then the views vote with the sampler the options choose (nearest pixel, host
// depth pyramids, or the Gaussian); mergeRayVotes adds the set-aside votes by the device's merge
// rule; the votes become bins, then the CPU TGV solves each part in place. Only TGV runs here.
class CpuTreetopSolver : public TreetopSolver {
 public:
  void setCancelCheck(std::function<void()> check) override { checkCancel = std::move(check); }
  void selectDevice(std::int32_t) override {}
  void beginBatch() override;
  void addPart(const TGVPart& part, std::int32_t device, float rootSize, const Eigen::Vector3f& origin) override;
  void createIntegration(const AdaptiveMeshFusionOptions& options) override;
  void integrateView(const SrcView& view, const std::vector<std::uint32_t>& positions) override;
  // Copies the part's ray votes into its side array and clears its NodeData for the views.
  void uploadRayVotes(std::size_t position, const TGVPart& part) override;
  // Merges every side array into its part's NodeData (the parts without one keep their votes)
  // and frees the side arrays.
  void mergeRayVotes(bool ignoreViewVotesWhereRays, double multiplier) override;
  void applyWeightsToBins() override;
  void uploadNeighbors(std::size_t, const TGVPart&) override {}
  void initialize(const std::vector<int>& fresh) override { mFresh = fresh; }
  // Continued parts keep their values in place.
  void uploadValues(std::size_t, const TGVPart&) override {}
  void optimize() override;
  void download(std::size_t, TGVPart&) override {}
  void endBatch() override {}

  // Called between TGV iterations (the fusion's stop check, set by the run); may throw to stop.
  std::function<void()> checkCancel = [] {};

  // The integration options made from the fusion's (also used by tests).
  static AdaptiveRangeImageIntegration::Options integrationOptions(const AdaptiveMeshFusionOptions& options);

 private:
  std::vector<TGVPart*> mParts;
  // Per batch position: the ray votes set aside, row k = accumulator k of every set-A voxel.
  std::vector<std::vector<float>> mRayVotes;
  std::vector<int> mFresh;
  float mRoot = 1.f;
  Eigen::Vector3f mOrigin = Eigen::Vector3f::Zero();
  AdaptiveMeshFusionOptions mFusion;
  AdaptiveRangeImageIntegration::Options mOptions;
};
