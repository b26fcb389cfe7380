#include "nurvo/fusion/AdaptiveMeshFusion.h"

#include "nurvo/AbstractProgress.h"
#include "nurvo/RayInputSource.h"
#include "nurvo/Workspace.h"
#include "nurvo/fusion/TreetopSolver.h"
#include "nurvo/fusion/detail/ViewPipeline.h"

#include <cstdio>
#include <filesystem>
#include <stdexcept>

AdaptiveMeshFusionBase::AdaptiveMeshFusionBase(const std::vector<std::shared_ptr<MeshFusionInputSource>>& sources,
                                               const std::string& workingFolder)
    : working_folder(workingFolder),
      nodes_path(workingFolder + "/nodes_merged_balanced.bin"),
      sorted_nodes_path(workingFolder + "/nodes_merged_balanced_sorted.bin") {
  if (sources.empty()) throw std::runtime_error("AdaptiveMeshFusion requires at least one input source");
  for (std::size_t i = 0; i < sources.size(); ++i) {
    if (auto workspace = std::dynamic_pointer_cast<Workspace>(sources[i])) {
      for (const std::int32_t id : workspace->refViews) view_sources.push_back({i, workspace, id});
    } else if (auto rays = std::dynamic_pointer_cast<RayInputSource>(sources[i])) {
      ray_sources.push_back(rays);
    } else {
      throw std::runtime_error("Unsupported mesh fusion input source type");
    }
  }
}

AdaptiveMeshFusionBase::AdaptiveMeshFusionBase(const std::shared_ptr<MeshFusionInputSource>& source,
                                               const std::string& workingFolder)
    : AdaptiveMeshFusionBase(std::vector<std::shared_ptr<MeshFusionInputSource>>{source}, workingFolder) {}

AdaptiveMeshFusionBase::~AdaptiveMeshFusionBase() = default;

void AdaptiveMeshFusionBase::checkCancel() const {
  if (run_progress) run_progress->checkCancel();
}

void AdaptiveMeshFusionBase::integrateViewsAsync(const ViewIntegration& integrate,
                                                 const std::vector<Eigen::Vector3f>& mins,
                                                 const std::vector<Eigen::Vector3f>& maxs) {
  if (mins.size() != maxs.size())
    throw std::runtime_error("integrateViewsAsync min and max of treetops dont have the same nr of elements");
  runViewPipeline(
      view_sources, working_folder, options.geometric_maps != 0, options.filtered_voting != 0,
      options.mipmap_levels, [this] { checkCancel(); },
      [&integrate](const PipelineViewData& data) { integrate(*data.view, data.visibleTreetops); }, false, &mins,
      &maxs);
}

void AdaptiveMeshFusionBase::removeTemporaryFiles() {
  for (const char* prefix : {"/octree_values_previous_", "/octree_values_previous_B_"})
    for (std::size_t t = 0; t < treetops.size(); ++t)
      std::remove((working_folder + prefix + std::to_string(t) + ".bin").c_str());
  std::remove(nodes_path.c_str());
  std::remove(sorted_nodes_path.c_str());
  if (options.mipmaps) std::filesystem::remove_all(working_folder + "/mipmaps");
}

template <OptimizationMethod Method, bool Gpu>
std::string AdaptiveMeshFusion<Method, Gpu>::run() {
  runCoarseToFine();
  return exportMergedMesh();
}

template <OptimizationMethod Method, bool Gpu>
std::string AdaptiveMeshFusion<Method, Gpu>::run(
    const std::vector<std::shared_ptr<MeshFusionInputSource>>& sources, const std::string& workingFolder,
    const Options& options, std::shared_ptr<TreetopSolver> solver) {
  AdaptiveMeshFusion fusion(sources, workingFolder);
  fusion.options = options;
  fusion.solver = std::move(solver);
  const std::string mesh = fusion.run();
  fusion.removeTemporaryFiles();
  return mesh;
}

template class AdaptiveMeshFusion<OptimizationMethod::TGV, true>;
template class AdaptiveMeshFusion<OptimizationMethod::TGV, false>;

std::string runAdaptiveMeshFusion(const std::vector<std::shared_ptr<MeshFusionInputSource>>& sources,
                                  const std::string& workingFolder, const AdaptiveMeshFusionOptions& options,
                                  OptimizationMethod method, bool gpu, std::shared_ptr<TreetopSolver> solver) {
  if (method == OptimizationMethod::TV && gpu) throw std::runtime_error("TV on GPU not yet supported");
  if (method != OptimizationMethod::TGV) throw std::runtime_error("TV on CPU doesn't work, has to be fixed");
  if (!gpu)
    return AdaptiveMeshFusion<OptimizationMethod::TGV, false>::run(sources, workingFolder, options, std::move(solver));
  return AdaptiveMeshFusion<OptimizationMethod::TGV, true>::run(sources, workingFolder, options, std::move(solver));
}

std::string runAdaptiveMeshFusion(const std::shared_ptr<MeshFusionInputSource>& source,
                                  const std::string& workingFolder, const AdaptiveMeshFusionOptions& options,
                                  OptimizationMethod method, bool gpu, std::shared_ptr<TreetopSolver> solver) {
  return runAdaptiveMeshFusion(std::vector<std::shared_ptr<MeshFusionInputSource>>{source}, workingFolder, options,
                               method, gpu, std::move(solver));
}
