#include "nurvo/fusion/detail/ViewPipeline.h"

#include "camera/mvg/geometry/Frustum.h"
#include "nurvo/Workspace.h"
#include "nurvo/fusion/SourceViews.h"

#include <filesystem>
#include <iostream>

bool boxOutsideFrustum(const mvg::geometry::Frustum& frustum, const Eigen::Vector3f& min,
                       const Eigen::Vector3f& max) {
  for (const Eigen::Vector4d& plane : frustum.planes) {
    long double value = plane[3];
    for (int a = 0; a < 3; ++a) value += static_cast<long double>(plane[a]) * (plane[a] >= 0.0 ? max[a] : min[a]);
    if (value < 0) return true;
  }
  return false;
}

namespace view_pipeline {

PipelineViewData loadStage(const Settings& settings, std::uint64_t index) {
  const WorkspaceViewTask& task = (*settings.tasks)[std::size_t(index)];
  const Workspace& workspace = *task.workspace;
  const Workspace::ViewInfo& info = workspace.views[std::size_t(task.viewId)];
  PipelineViewData data;
  if (settings.treetopMins && settings.treetopMaxs) {
    const mvg::geometry::Frustum frustum = viewFrustum(info);
    const std::size_t boxes = std::min(settings.treetopMins->size(), settings.treetopMaxs->size());
    for (std::size_t k = 0; k < boxes; ++k)
      if (!boxOutsideFrustum(frustum, (*settings.treetopMins)[k], (*settings.treetopMaxs)[k]))
        data.visibleTreetops.push_back(std::uint32_t(k));
    if (data.visibleTreetops.empty()) return data;
  }
  if (settings.usePyramids) {
    const std::string folder = settings.workingFolder + "/mipmaps/";
    std::filesystem::create_directories(folder);
    // The view's name, kept inside the cache folder.
    std::string name = info.imageName;
    for (char& c : name)
      if (c == '/' || c == '\\') c = '_';
    data.pyramidPath = folder + std::to_string(task.sourceIndex) + "_" + name + "_pyramid.bin";
    if (std::filesystem::exists(*data.pyramidPath)) data.pyramid = readDepthPyramid(*data.pyramidPath);
  }
  std::shared_ptr<SrcView> view = makeSrcView(info);
  if (!data.pyramid &&
      !loadViewMaps(workspace, task.viewId, settings.geometric, settings.filtered, false, *view)) {
    std::cerr << "Failed to load view (" << workspace.depthMapPath(task.viewId, settings.geometric, settings.filtered)
              << ")" << std::endl;
    view.reset();
  }
  data.view = std::move(view);
  settings.notify();
  return data;
}

PipelineViewData pyramidStage(const Settings& settings, PipelineViewData data) {
  if (!data.view || !data.pyramidPath || data.pyramid) return data;
  data.pyramid = std::make_shared<MipMap::DepthPyramid<float>>(data.view->depth,
                                                               static_cast<std::uint8_t>(settings.pyramidLevels));
  settings.notify();
  return data;
}

PipelineViewData storeStage(const Settings& settings, PipelineViewData data) {
  if (data.view && settings.usePyramids && data.view->depth.size() != 0 && data.pyramid && data.pyramidPath) {
    try {
      writeDepthPyramid(*data.pyramidPath, *data.pyramid);
    } catch (const std::exception&) {
      // A pyramid that cannot be cached is built again by a later run.
    }
  }
  return data;
}

}  // namespace view_pipeline
