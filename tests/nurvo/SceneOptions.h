#pragma once

#include "nurvo/NURVO.h"
#include "nurvo/Workspace.h"

#include <algorithm>

namespace korvenda::test {

// Returns the stage options for the workspace's first view as reference: its
// depth range, the iterations given, filterMinSources lowered to its sources.
inline NURVO::Options sceneOptions(const Workspace &workspace, int iterations)
{
    NURVO::Options options = NURVO::Options::stageValues();
    options.depthMin = workspace.views[0].depthMin;
    options.depthMax = workspace.views[0].depthMax;
    options.iterations = iterations;
    options.filterMinSources = std::min<int>(2, int(workspace.views[0].srcViews.size()));
    return options;
}

} // namespace korvenda::test
