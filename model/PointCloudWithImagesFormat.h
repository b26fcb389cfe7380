#pragma once

#include "model/LoadSaveFormat.h"

#include <memory>

class HolmvarenExternalViewGroup;
class HolmvarenPointCloud;
class HolmvarenTrajectory;

// A point-cloud format whose files may also carry external images and a
// trajectory; HolmvarenPointCloud::load uses this load when the format has it.
class PointCloudWithImagesFormat
{
public:
    virtual ~PointCloudWithImagesFormat() = default;

    // Fills cloud, group and trajectory, all newly made by the caller.
    virtual LoadSaveResult loadWithImages(LoadSaveOptions &options, std::shared_ptr<HolmvarenPointCloud> &cloud,
                                          std::shared_ptr<HolmvarenExternalViewGroup> &group,
                                          std::shared_ptr<HolmvarenTrajectory> &trajectory) const = 0;
};
