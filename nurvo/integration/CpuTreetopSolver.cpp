#include "nurvo/integration/CpuTreetopSolver.h"

#include "nurvo/fusion/DepthPyramid.h"
#include "nurvo/fusion/DepthSampler.h"
#include "nurvo/fusion/RayVoteMerge.h"
#include "nurvo/fusion/RayVotes.h"
#include "nurvo/integration/AdaptiveRangeImageIntegrationTGV.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

AdaptiveRangeImageIntegration::Options CpuTreetopSolver::integrationOptions(const AdaptiveMeshFusionOptions& o) {
  AdaptiveRangeImageIntegration::Options r;
  r.iterations = o.iterations;
  r.near_surface_width_factor = o.near_surface_width_factor;
  r.occlusion_width_factor = o.occlusion_width_factor;
  r.empty_space_weight = o.empty_space_weight;
  r.apply_footprint_weight = o.apply_footprint_weight != 0;
  r.apply_kernel_coverage_weight = o.apply_kernel_coverage_weight != 0;
  r.gradient_direction = std::int32_t(o.gradient_direction);
  r.add_full_space_vote_to_unvoted = o.unvoted_to_full != 0;
  r.min_votes_per_voxel = o.min_votes_per_voxel;
  r.use_weighted_mean = o.use_weighted_mean != 0;
  r.mean_data_weight = o.mean_data_weight;
  r.use_rebalancing_with_reliability = o.use_rebalancing_with_reliability != 0;
  return r;
}

void CpuTreetopSolver::beginBatch() {
  mParts.clear();
  mRayVotes.clear();
  mFresh.clear();
}

void CpuTreetopSolver::addPart(const TGVPart& part, std::int32_t, float rootSize, const Eigen::Vector3f& origin) {
  // The batch keeps its parts at their addresses until the next batch.
  TGVPart* p = const_cast<TGVPart*>(&part);
  mParts.push_back(p);
  mRoot = rootSize;
  mOrigin = origin;
  for (std::size_t v = 0; v < p->setASize; ++v) p->voxels[v].nodeData() = NodeData{};
}

void CpuTreetopSolver::createIntegration(const AdaptiveMeshFusionOptions& options) {
  mFusion = options;
  mOptions = integrationOptions(options);
}

void CpuTreetopSolver::integrateView(const SrcView& view, const std::vector<std::uint32_t>& positions) {
  std::unique_ptr<MipMap::DepthPyramid<float>> pyramid;
  std::unique_ptr<DepthSampler> sampler;
  if (mFusion.nearest_neighbour_sampling) {
    sampler = std::make_unique<DepthSamplerNearestNeighbor>(view);
  } else if (mFusion.mipmaps) {
    pyramid = std::make_unique<MipMap::DepthPyramid<float>>(view.depth, mFusion.mipmap_levels);
    sampler = std::make_unique<DepthSamplerPyramid>(view, *pyramid);
  } else {
    sampler = std::make_unique<DepthSamplerGauss>(view);
  }
  for (const std::uint32_t i : positions)
    AdaptiveRangeImageIntegration::integrate<VoxelDataTGV>(*mParts.at(i), view, *sampler, mOptions, mRoot, mOrigin);
}

void CpuTreetopSolver::uploadRayVotes(std::size_t position, const TGVPart& part) {
  TGVPart& stored = *mParts.at(position);
  if (&stored != &part) throw std::logic_error("CpuTreetopSolver: ray votes of a part not at its batch position");
  mRayVotes.resize(mParts.size());
  std::vector<float>& side = mRayVotes[position];
  side.assign(11 * std::size_t(part.setASize), 0.f);
  uploadNodeDoubles(part, reinterpret_cast<unsigned char*>(side.data()), part.setASize * sizeof(float));
  initializeRayVoteBuffer(stored);
}

void CpuTreetopSolver::mergeRayVotes(bool ignoreViewVotesWhereRays, double multiplier) {
  const bool rebalance = mOptions.use_rebalancing_with_reliability;
  for (std::size_t position = 0; position < mRayVotes.size(); ++position) {
    const std::vector<float>& side = mRayVotes[position];
    if (side.empty()) continue;
    TGVPart& part = *mParts[position];
    const std::size_t n = part.setASize;
    part.ForEachVoxelDo([&](unsigned i) {
      NodeData& votes = part.voxels[i].nodeData();
      double a[10], b[10];
      for (int k = 0; k < 10; ++k) {
        a[k] = votes.values[k];
        b[k] = side[std::size_t(k) * n + i];
      }
      mergeRayVoteRecord(a, votes.values[10], b, side[10 * n + i], multiplier, ignoreViewVotesWhereRays, rebalance);
      std::copy(a, a + 10, votes.values);
    });
  }
  mRayVotes.clear();  // merged: the TGV needs the memory
}

void CpuTreetopSolver::applyWeightsToBins() {
  for (TGVPart* part : mParts) AdaptiveRangeImageIntegration::applyWeightsToBins<VoxelDataTGV>(*part, mOptions);
}

void CpuTreetopSolver::optimize() {
  for (std::size_t i = 0; i < mParts.size(); ++i) {
    AdaptiveRangeImageIntegrationTGV tgv(mOrigin, *mParts[i], mRoot);
    tgv.options = mOptions;
    tgv.tau = mFusion.tgv_tau;
    tgv.sigma = mFusion.tgv_sigma;
    tgv.theta = mFusion.tgv_theta;
    tgv.lambda = mFusion.tgv_regularization;
    tgv.alpha1 = mFusion.tgv_alpha1;
    tgv.alpha0 = mFusion.tgv_alpha0;
    tgv.epsilon = mFusion.tgv_epsilon;
    tgv.step_size_method = mFusion.tgv_step_size_method;
    tgv.step_scale = mFusion.tgv_step_scale;
    tgv.tolerance = mFusion.tgv_tolerance;
    if (std::find(mFresh.begin(), mFresh.end(), int(i)) != mFresh.end()) tgv.initialize();
    tgv.optimize(checkCancel, 1);
  }
}
