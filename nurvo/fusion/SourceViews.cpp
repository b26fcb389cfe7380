#include "nurvo/fusion/SourceViews.h"

mvg::geometry::Frustum viewFrustum(const Workspace::ViewInfo& view) {
  return mvg::geometry::Frustum(view.width, view.height, view.K.cast<double>(), view.R.cast<double>(),
                                view.C.cast<double>(), double(view.depthMin), double(view.depthMax));
}

bool loadViewMaps(const Workspace& workspace, std::int32_t viewIndex, bool geometric, bool filtered, bool normals,
                  View& view) {
  if (!loadFloatMap(workspace.depthMapPath(viewIndex, geometric, false), view.depth, view.width, view.height))
    return false;
  if (filtered) {
    Image<unsigned char> mask;
    if (!readByteImage(workspace.maskPath(viewIndex, geometric), mask, view.width, view.height)) return false;
    for (int j = 0; j < view.height; ++j)
      for (int i = 0; i < view.width; ++i)
        if (mask(j, i) == 0) view.depth(j, i) = 0.f;
  }
  if (!normals) return true;
  Image<HalfAngles> angles;
  if (!readHalfAngleImage(workspace.normalMapPath(viewIndex, geometric), angles, view.width, view.height))
    return false;
  normalsFromHalfAngles(angles, view.normal);
  return true;
}
