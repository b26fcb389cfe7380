#include "nurvo/ViewMaps.h"

#include "camera/mvg/image/ImageConvert.h"
#include "nurvo/MapFile.h"
#include "nurvo/View.h"
#include "nurvo/Workspace.h"

#include <fstream>
#include <locale>

namespace {

bool mapFileMatches(const std::string &path, const View &view)
{
    std::ifstream in(path, std::ios::binary);
    in.imbue(std::locale::classic());
    return checkMapHeader(in, view.width, view.height, 4);
}

} // namespace

bool mapsComplete(const Workspace &workspace, const std::shared_ptr<View> &view, std::int32_t viewIndex,
                  bool geometric)
{
    return mapFileMatches(workspace.depthMapPath(viewIndex, geometric), *view) &&
           mapFileMatches(workspace.normalMapPath(viewIndex, geometric), *view);
}

bool loadViewData(const Workspace &workspace, std::int32_t viewIndex, bool loadDepth, bool loadNormals, View &view)
{
    if (!readFloatImage(workspace.imagePath(viewIndex), view.image, view.width, view.height))
        return false;
    if (loadDepth && !readFloatImage(workspace.depthMapPath(viewIndex, false), view.depth, view.width, view.height))
        return false;
    if (loadNormals) {
        Image<HalfAngles> angles;
        const bool read = readHalfAngleImage(workspace.normalMapPath(viewIndex, false), angles, view.width, view.height);
        normalsFromHalfAngles(angles, view.normal);
        return read;
    }
    return true;
}

bool loadDepthMap(const Workspace &workspace, std::int32_t viewIndex, bool geometric, View &view)
{
    return readFloatImage(workspace.depthMapPath(viewIndex, geometric), view.depth, view.width, view.height);
}

void writeViewMaps(const Workspace &workspace, std::int32_t viewIndex, bool geometric, const View &view)
{
    writeMapFile(workspace.depthMapPath(viewIndex, geometric), view.depth.Width(), view.depth.Height(), 4,
                 view.depth.data());
    Image<HalfAngles> angles;
    mvg::image::convertPixels(view.normal, &angles, normalToHalfAnglePair);
    writeMapFile(workspace.normalMapPath(viewIndex, geometric), angles.Width(), angles.Height(), 4, angles.data());
}
