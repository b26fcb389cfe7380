#pragma once

#include "model/LoadSaveFormat.h"

#include <memory>

class HolmvarenPointCloud;

// CL3 point clouds: a 115-byte header of version "CL3_0.7", then blocks of
// points (three little-endian doubles, a float, optionally three colour bytes).
class CL3LoadSaveFormat : public LoadSaveFormat<HolmvarenPointCloud>
{
public:
    // Save: write the colour flag 1 and colour bytes; load follows the file's flag.
    bool colors = true;

    LoadSaveResult save(LoadSaveOptions &options, const HolmvarenPointCloud &cloud) const override;
    // Appends the points to the new cloud; data that ends inside a block, or
    // before the declared blocks, is a "parse error".
    LoadSaveResult load(LoadSaveOptions &options, std::shared_ptr<HolmvarenPointCloud> &cloud) const override;
};
