#pragma once

#include "camera/mvg/geometry/Frustum.h"
#include "nurvo/MapFile.h"
#include "nurvo/View.h"
#include "nurvo/Workspace.h"

#include <cstdint>
#include <istream>
#include <memory>
#include <string>

// Views of the dense workspace as the fusion reads them.

// The viewing volume of a view record between its near and far depths.
mvg::geometry::Frustum viewFrustum(const Workspace::ViewInfo& view);

// A world-posed camera of the record (R, t = -R C); no maps are loaded.
inline std::shared_ptr<SrcView> makeSrcView(const Workspace::ViewInfo& view) { return makeWorldSrcView(view); }

// Tests a map file header against the expected size (see checkMapHeader).
inline bool readMapHeader(std::istream& in, int width, int height, int bytesPerPixel, int& outWidth, int& outHeight) {
  return checkMapHeader(in, width, height, bytesPerPixel, &outWidth, &outHeight);
}

// A float map file, or an image file of the expected size read as grey values from 0 to 1.
inline bool loadFloatMap(const std::string& path, Image<float>& image, int width, int height) {
  return readFloatImage(path, image, width, height);
}

// Loads the plain depth map of the family into view.depth, zeroes it where the mask is 0 when
// filtered, and decodes the normal map into view.normal when normals is set. Returns false for a
// missing, short or wrong-sized map (a normal map stored as an image file included).
bool loadViewMaps(const Workspace& workspace, std::int32_t viewIndex, bool geometric, bool filtered, bool normals,
                  View& view);
