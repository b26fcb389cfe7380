#pragma once

#include <Eigen/Core>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class AbstractProgress;
class Workspace;

// Turns every masked depth pixel of the workspace's reference views into a
// coloured, oriented point stored in the cell files of an out-of-core octree
// in folder. Compares nothing between views (the filter's masks did that).
class Fusion
{
public:
    Fusion(std::shared_ptr<Workspace> workspace, std::string folder);

    // Fuses the views over the box from sceneMin to sceneMax and returns the
    // cell files that hold points, by ascending cell id. A view whose colour
    // image, depth map, mask (with useMasks) or normal map cannot be read, or
    // whose colour image has another size, adds no points. Throws
    // nurvo::IOError when a cell file cannot be written and passes on the stop
    // of progress (may be null); cell files written until then stay.
    std::vector<std::string> run(bool geometric, const Eigen::Vector3f &sceneMin, const Eigen::Vector3f &sceneMax,
                                 AbstractProgress *progress);

    std::shared_ptr<Workspace> workspace;
    std::int32_t maxLiveTokens = 3;
    bool useMasks = true;
    std::string folder;
};
