#pragma once

#include "model/LoadSaveFormat.h"

#include <memory>
#include <vector>

class HolmvarenExternalView;
class HolmvarenProfile;
class HolmvarenVolume;

// Write-only JSON documents of computed results; load throws "Not implemented".
template <typename T> class JsonLoadSaveFormat;

// One volume as an object of number strings, with its three meshes written
// as text PLY files beside it ("<base>-mesh_before.ply" ...).
template <> class JsonLoadSaveFormat<HolmvarenVolume> : public LoadSaveFormat<HolmvarenVolume>
{
public:
    LoadSaveResult save(LoadSaveOptions &options, const HolmvarenVolume &volume) const override;
    LoadSaveResult load(LoadSaveOptions &options, std::shared_ptr<HolmvarenVolume> &volume) const override;
};

// Profiles and transverse profiles with their groups.
template <>
class JsonLoadSaveFormat<std::vector<std::shared_ptr<HolmvarenProfile>>>
    : public LoadSaveFormat<std::vector<std::shared_ptr<HolmvarenProfile>>>
{
public:
    LoadSaveResult save(LoadSaveOptions &options, const std::vector<std::shared_ptr<HolmvarenProfile>> &profiles) const override;
    LoadSaveResult load(LoadSaveOptions &options, std::vector<std::shared_ptr<HolmvarenProfile>> &profiles) const override;
};

// The poses and image names of the spherical external views with JPEG or PNG images.
template <>
class JsonLoadSaveFormat<std::vector<std::shared_ptr<HolmvarenExternalView>>>
    : public LoadSaveFormat<std::vector<std::shared_ptr<HolmvarenExternalView>>>
{
public:
    LoadSaveResult save(LoadSaveOptions &options, const std::vector<std::shared_ptr<HolmvarenExternalView>> &views) const override;
    LoadSaveResult load(LoadSaveOptions &options, std::vector<std::shared_ptr<HolmvarenExternalView>> &views) const override;
};
