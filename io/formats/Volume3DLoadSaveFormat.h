#pragma once

#include "model/LoadSaveFormat.h"

#include <memory>

class HolmvarenVolume;

// The volume's own file ".Kvvolume": the whole volume, meshes included, in
// the framed container. Uses only the file name; an existing file survives
// a failed save.
class Volume3DLoadSaveFormat : public LoadSaveFormat<HolmvarenVolume>
{
public:
    LoadSaveResult save(LoadSaveOptions &options, const HolmvarenVolume &volume) const override;
    // Fills the given volume and its three meshes.
    LoadSaveResult load(LoadSaveOptions &options, std::shared_ptr<HolmvarenVolume> &volume) const override;
};
