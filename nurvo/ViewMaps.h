#pragma once

#include <cstdint>
#include <memory>

class View;
class Workspace;

// Per-view map files of a dense run, named by the workspace. The view's width
// and height are the expected size of every read. Different views may be read
// and written by different threads at once.

// Returns whether the view's depth and normal maps of the family exist as map
// files of the view's size, depth 4 and exact length. Reads no pixel data.
bool mapsComplete(const Workspace &workspace, const std::shared_ptr<View> &view, std::int32_t viewIndex,
                  bool geometric);
// Reads the view's grey image and, on request, its photometric depth and
// normal maps; returns whether everything asked for was read.
bool loadViewData(const Workspace &workspace, std::int32_t viewIndex, bool loadDepth, bool loadNormals, View &view);
// Reads the view's depth map of the family into view.depth.
bool loadDepthMap(const Workspace &workspace, std::int32_t viewIndex, bool geometric, View &view);
// Writes the view's depth map, then its normal map, of the family. Each file
// is replaced only by a complete one; throws nurvo::IOError naming the path
// (a failed depth map leaves the normal map untouched).
void writeViewMaps(const Workspace &workspace, std::int32_t viewIndex, bool geometric, const View &view);
