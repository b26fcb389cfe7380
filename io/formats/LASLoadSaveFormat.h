#pragma once

#include "model/LoadSaveFormat.h"

#include <memory>

class HolmvarenPointCloud;

// LAS point clouds through the own las layer. Saves write LAS 1.2 in point
// format 1, 2 or 3; loads read LAS 1.0 to 1.4, point formats 0 to 10. A name
// ending in ".laz" answers Error "unsupported version" (no LAZ codec yet).
class LASLoadSaveFormat : public LoadSaveFormat<HolmvarenPointCloud>
{
public:
    // Save: a point format with RGB; load: take the colours of the file.
    bool colors = true;

    LoadSaveResult save(LoadSaveOptions &options, const HolmvarenPointCloud &cloud) const override;
    LoadSaveResult load(LoadSaveOptions &options, std::shared_ptr<HolmvarenPointCloud> &cloud) const override;
};
